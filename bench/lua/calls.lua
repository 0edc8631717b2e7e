-- Calls on an object of another class, written plainly: a while loop testing at the top makes
-- 10^7 calls of Counter:add, which adds its argument to a field.
local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({ total = 0 }, Counter) end
function Counter:add(k) self.total = self.total + k end
local counter = Counter.new()
local i = 0
while i < 10000000 do
  counter:add(3)
  i = i + 1
end
print(counter.total)
