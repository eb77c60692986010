-- Texts built from temporaries: a variable, a piece of another text and an
-- int in one expression, case-mapped copies, pieces of the middle and end.
local names = {[0] = "Amber", "birch", "Cedar", "dogwood", "elm", "Fir", "ginkgo", "hazel"}
local sub, upper, lower = string.sub, string.upper, string.lower
local s, t, last = "", "", ""
local total, same, greater = 0, 0, 0
for i = 0, 99999 do
  local a = names[i % 8]
  local b = names[(i + 3) % 8]
  local n = i % 5 + 1
  s = a .. sub(b, 1, n) .. i
  t = upper(s)
  if lower(t) == s then same = same + 1 end
  total = total + #s + #sub(t, 3, 2 + n)
  local u = sub(t, 2, 1 + n) .. "-" .. sub(s, -4)
  if u > last then greater = greater + 1 end
  last = u
end
print("total " .. total .. " same " .. same .. " greater " .. greater)
print(s .. " " .. t .. " " .. last)
