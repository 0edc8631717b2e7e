-- Integer mix, 2 x 10^7 rounds: acc = (acc * 31 + i mod 7 + (i << 2)) & 0xFFFFFF.
local acc = 0
for i = 20000000, 1, -1 do
  acc = (acc * 31 + i % 7 + (i << 2)) & 0xFFFFFF
end
print(acc)
