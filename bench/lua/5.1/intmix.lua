-- Integer mix (../intmix.lua) for Lua 5.1: i << 2 written i * 4 and x & 0xFFFFFF written
-- x % 16777216; every value stays far below 2^53, where doubles hold integers exactly.
local acc = 0
for i = 20000000, 1, -1 do
  acc = (acc * 31 + i % 7 + i * 4) % 16777216
end
print(acc)
