-- Integer expressions (../exprmix.lua) for Lua 5.1: x & 0xFFFF written x % 65536 (Lua's modulo is
-- floored, so the two agree on negative x too) and c // 7 written floor(c / 7); every value stays
-- far below 2^53, where doubles hold integers exactly.
local floor = math.floor
local a, b, c, i = 1, 2, 3, 0
while i < 5000000 do
  a = (a * 3 + b - floor(c / 7) + i) % 65536
  b = (b + a * 5 + 11) % 10007
  c = (c * 7 + b + 13) % 65521
  i = i + 1
end
print(a + b + c)
