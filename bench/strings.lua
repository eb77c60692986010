-- String building: numbers appended, the middle kept, the start taken.
local s, total = "", 0
local sub = string.sub
for i = 0, 299999 do
  s = s .. i
  if #s > 60 then s = sub(s, 21, 60) end
  total = total + #sub(s, 1, 7)
end
print(total)
print(s)
