-- Arrays (../arrays.lua) for Lua 5.1: i & 255 written i % 256, the same value for every i here.
local t = {}
for i = 1, 1000000 do t[i] = i % 256 end
local sum = 0
for i = 1, 1000000 do sum = sum + t[i] end
print(sum)
