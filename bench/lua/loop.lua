-- An empty counted loop of 10^8 iterations.
local n = 0
for i = 1, 100000000 do n = i end
print(n)
