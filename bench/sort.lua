-- A Shell sort of twenty thousand numbers as texts.
local a, v = {}, 1
for i = 0, 19999 do
  v = (v * 75 + 74) % 65537
  a[i] = tostring(v)
end
local h = 1
while h < 6666 do h = h * 3 + 1 end
while true do
  for i = h, 19999 do
    local t, j = a[i], i
    while j >= h and a[j - h] > t do
      a[j] = a[j - h]
      j = j - h
    end
    a[j] = t
  end
  if h == 1 then break end
  h = math.floor(h / 3)
end
print(a[0] .. " " .. a[10000] .. " " .. a[19999])
