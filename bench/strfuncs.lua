-- The string builtins of several arguments, each written with string.sub,
-- string.find, string.match and string.byte the way the applet's builtins
-- behave (indexes from 0, -1 for "not found").
local sub, find, match, byte, char = string.sub, string.find, string.match, string.byte, string.char

-- Only the sign of the applet's strncmp is relied on.
local function strncmp(a, b, n)
  a, b = sub(a, 1, n), sub(b, 1, n)
  if a < b then return -1 elseif a > b then return 1 end
  return 0
end

local function strchr(s, c)
  return (find(s, c, 1, true) or 0) - 1
end

local function strrchr(s, c)
  return (match(s, ".*()" .. c) or 0) - 1
end

local lines = {[0] = "The quick brown fox jumps over the lazy dog",
  "Pack my box with five dozen liquor jugs, 1234",
  "How vexingly quick daft zebras jump!",
  "Sphinx of black quartz, judge my vow 987654321"}
local w, r, p = "", "", ""
local eq, less, spans, found, up, sum = 0, 0, 0, 0, 0, 0
for i = 0, 99999 do
  local s = lines[i % 4]
  local k = i % 23
  w = sub(s, k + 1, k + 8)
  if strncmp(w, s, 3) == 0 then eq = eq + 1 end
  if strncmp(sub(w, 1, 4), sub(s, -12), k % 5) < 0 then less = less + 1 end
  r = sub(s, -(k + 10))
  local _, span = find(r, "^[abcdefghijklmnopqrstuvwxyz ]*")
  spans = spans + span
  found = found + strchr(s, "o") + strrchr(w, "e")
  local c = byte(s, k + 1)
  if c >= 65 and c <= 90 then up = up + 1 end
  p = char(c + 1) .. sub(w, 2)
  sum = sum + byte(p, 1) + strchr(p, "u")
end
print("eq " .. eq .. " less " .. less .. " spans " .. spans)
print("found " .. found .. " up " .. up .. " sum " .. sum)
print(w .. "|" .. r .. "|" .. p)
