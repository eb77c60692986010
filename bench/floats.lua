-- Float arithmetic with the math functions, and every sum formatted as text.
-- Lua computes in doubles, the applet in floats: the digits differ, so the
-- runner checks the applet against the native twin, which uses floats.
local s, n = 0.0, 0
local sin, cos, sqrt, format = math.sin, math.cos, math.sqrt, string.format
for i = 0, 199999 do
  local x = i * 0.001
  s = s + sin(x) * cos(x) + sqrt(x)
  n = n + #format("%.7g", s)
end
print(n)
print(format("%.7g", s))
