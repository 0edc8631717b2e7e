-- Float arithmetic, 10^7 rounds: x = x + 0.25 and y = y * 0.5 + 1.0; the checksum is the integer
-- part of x + y (math.floor gives an integer in Lua 5.4 and prints without a fraction in 5.1).
local x, y = 0.0, 0.0
for _ = 1, 10000000 do
  x = x + 0.25
  y = y * 0.5 + 1.0
end
print(math.floor(x + y))
