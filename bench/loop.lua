-- A counting loop with a global accumulator.
local total = 0
for i = 0, 9999999 do
  total = (total + i) % 999983
end
print(total)
