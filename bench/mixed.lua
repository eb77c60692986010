-- Mixed int and float arithmetic. The floats stay multiples of 1/16 below
-- 2^12, which doubles and the applet's single floats both hold exactly, so
-- all three versions print the same numbers.
local floor, ceil = math.floor, math.ceil

-- The applet converts a float to an int by truncation toward zero.
local function toint(f)
  if f < 0 then return ceil(f) end
  return floor(f)
end

local n, k, hits, below, whole, total = 0, 0, 0, 0, 0, 0
local acc = 0.0
for i = 0, 399999 do
  local x = i % 1000 * 0.25
  local y = x * 1.5 - i % 7
  if y > 100.0 then hits = hits + 1 end
  if x < i % 300 then below = below + 1 end
  acc = acc + y * 0.5
  if acc > 4096.0 then acc = acc - 4096.0 end
  n = toint(y)
  k = toint(y / 3.0)
  if n == y then whole = whole + 1 end
  total = (total + n * 3 + k + 20) % 1000003
end
print("total " .. total)
print("hits " .. hits .. " below " .. below .. " whole " .. whole)
print("acc " .. toint(acc * 16.0))
