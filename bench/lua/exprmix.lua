-- Integer expressions mixing locals and constants, written plainly statement by statement: while
-- i < 5 x 10^6: a = (a * 3 + b - c // 7 + i) & 0xFFFF, b = (b + a * 5 + 11) % 10007,
-- c = (c * 7 + b + 13) % 65521, i = i + 1; the checksum is a + b + c.
local a, b, c, i = 1, 2, 3, 0
while i < 5000000 do
  a = (a * 3 + b - c // 7 + i) & 0xFFFF
  b = (b + a * 5 + 11) % 10007
  c = (c * 7 + b + 13) % 65521
  i = i + 1
end
print(a + b + c)
