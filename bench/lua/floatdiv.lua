-- Float code with division and integer-to-float conversion, written plainly: for i from 0 while
-- i < 4 x 10^6, f = float(i mod 1000) / 8.0, h = (f + 0.5) / 0.25, acc = acc + int(h).
local floor = math.floor
local acc = 0
local i = 0
while i < 4000000 do
  local f = (i % 1000 + 0.0) / 8.0
  local h = (f + 0.5) / 0.25
  acc = acc + floor(h)
  i = i + 1
end
print(acc)
