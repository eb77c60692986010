-- A stock list as a small applet keeps one: names, quantities and prices
-- in three tables, a lookup by comparing texts, an item's worth in floats
-- (quarters, which doubles and the applet's single floats both hold
-- exactly here), a random generator, and now and then a count over the
-- list and a report line.
local names, qty, price = {}, {}, {}

local function rnd(s) return (s * 1103 + 12345) % 32768 end
local function find(key)
  for j = 0, 31 do
    if names[j] == key then return j end
  end
  return -1
end
local function worth(n) return qty[n] * price[n] end

for i = 0, 31 do
  names[i] = "item" .. i
  qty[i] = i % 7 + 1
  price[i] = i % 5 * 0.5 + 1.25
end
local seed, value, missed, total, key, report = 1, 0.0, 0, 0, "", ""
for r = 0, 99999 do
  seed = rnd(seed)
  key = "item" .. seed % 40
  local k = find(key)
  if k >= 0 then
    qty[k] = qty[k] + seed % 5 - 2
    if qty[k] < 0 then qty[k] = 0 end
    value = value + worth(k)
    if value > 100000.0 then value = value - 100000.0 end
  else
    missed = missed + 1
  end
  if r % 16 == 0 then
    local low = 0
    for i = 0, 31 do
      if qty[i] < 2 then low = low + 1 end
    end
    report = key .. " low " .. low
    total = total + #report
  end
end
local n = math.floor(value * 4.0)
print("value " .. n .. " missed " .. missed .. " total " .. total)
print(report)
