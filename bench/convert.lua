-- Conversions in a loop: int, float, char and text into one another. The
-- helpers do what the applet's conversions do for the values met here.
local floor, format, gsub, sub, byte, char = math.floor, string.format, string.gsub,
  string.sub, string.byte, string.char

-- The applet's text of a float: seven significant digits, trailing zeros
-- dropped, the point kept ("3." for 3). The values here are quarters of
-- zero or from 0.25 to 5000, which need no rounding.
local function ftext(x)
  if x == 0 then return "0." end
  local e = -1
  if x >= 1 then e = #format("%d", floor(x)) - 1 end
  return (gsub(format("%." .. (6 - e) .. "f", x), "0+$", ""))
end

-- A float to a char: truncated to an int, then its low 8 bits, signed.
local function tochar(x)
  local b = floor(x) % 256
  if b >= 128 then b = b - 256 end
  return b
end

local len, same, chars, total = 0, 0, 0, 0
local s, t, u, g = "", "", "", 0.0
for i = 0, 149999 do
  local f = i % 20000 * 0.25
  local n = floor(f * 3.0)
  local c = 65 + i % 26
  local d = tochar(f)
  chars = chars + c + d
  s = format("%d", n)
  local m = tonumber(sub(s, -3))
  t = ftext(f)
  u = char(c)
  len = len + #s + #t + #u
  g = tonumber(t)
  if g == f then same = same + 1 end
  g = tonumber(s .. ".75")
  local k = floor(g * 4.0)
  local e = byte(t, 1)
  total = (total + m + k + e) % 1000003
end
print("len " .. len .. " same " .. same .. " chars " .. chars .. " total " .. total)
print(s .. " " .. t .. " " .. u .. " " .. ftext(g))
