-- String building: 10^5 strings of 100 characters each, built one character at a time; the
-- checksum is the sum of their lengths and of their last characters.
local sum = 0
for _ = 1, 100000 do
  local s = ""
  for j = 100, 1, -1 do s = s .. string.char(j % 26 + 97) end
  sum = sum + #s + s:byte(#s)
end
print(sum)
