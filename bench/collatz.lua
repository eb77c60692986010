-- The twin of bench/collatz.zxs.
local best, bestn = 0, 0
local function chain(x)
  local steps = 0
  while x ~= 1 do
    if x % 2 == 0 then x = x / 2 else x = 3 * x + 1 end
    steps = steps + 1
  end
  return steps
end
for n = 1, 29999 do
  local len = chain(n)
  if len > best then best = len; bestn = n end
end
print("n " .. bestn .. " steps " .. best)
