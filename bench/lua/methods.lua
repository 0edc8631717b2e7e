-- Object method calls: 10^7 calls of add on one object, which adds its argument to a field.
local Bench = {}
Bench.__index = Bench
function Bench.new() return setmetatable({ total = 0 }, Bench) end
function Bench:add(k) self.total = self.total + k end
local object = Bench.new()
for _ = 1, 10000000 do object:add(3) end
print(object.total)
