-- Arrays: fill a 10^6-element array with i & 255, then sum it.
local t = {}
for i = 1, 1000000 do t[i] = i & 255 end
local sum = 0
for i = 1, 1000000 do sum = sum + t[i] end
print(sum)
