-- A small applet's mix: functions called in a loop, a table of scores and
-- one of names, a ball moving in floats, a report line now and then. The
-- floats stay multiples of 1/16, which doubles and the applet's single
-- floats both hold exactly.
local floor, sqrt, format, gsub, sub = math.floor, math.sqrt, string.format, string.gsub,
  string.sub

-- The applet's text of a float: seven significant digits, trailing zeros
-- dropped, the point kept ("116." for 116). The averages here are eighths
-- of zero or from 0.125 to 999, which need no rounding.
local function ftext(x)
  if x == 0 then return "0." end
  local e = -1
  if x >= 1 then e = #format("%d", floor(x)) - 1 end
  return (gsub(format("%." .. (6 - e) .. "f", x), "0+$", ""))
end

local scores, names = {}, {}

local function next(s)
  return (s * 75 + 74) % 65537
end

local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function average(from, count)
  local sum = 0.0
  for j = 0, count - 1 do sum = sum + scores[from + j] end
  return sum / count
end

local function label(k)
  local s = names[k]
  if #s < 6 then s = s .. "......" end
  return sub(s, 1, 6) .. ":" .. scores[k]
end

local seed, x, y, vx, vy = 7, 10.0, 20.0, 1.25, -0.75
local hits, near, total, best = 0, 0, 0, 0.0
local line, bestline = "", ""
for i = 0, 63 do
  names[i] = sub("Zanzibar", 1, i % 8 + 1) .. i
  scores[i] = 100
end
for round = 0, 199999 do
  seed = next(seed)
  local k = seed % 64
  scores[k] = clamp(scores[k] + seed % 21 - 10, 0, 999)
  x = x + vx
  if x < 0.0 or x > 240.0 then vx = -vx end
  y = y + vy
  if y < 0.0 or y > 160.0 then vy = -vy end
  local dx = x - k * 3
  local dy = y - scores[k] % 160
  local dist = floor(sqrt(dx * dx + dy * dy))
  near = near + dist
  if dist < 20 then hits = hits + 1 end
  if round % 8 == 0 then
    local a = average(floor(k / 8) * 8, 8)
    line = label(k) .. " avg " .. ftext(a)
    if a > best then best, bestline = a, line end
    total = total + #line
  end
end
print("near " .. near .. " hits " .. hits .. " total " .. total .. " best " .. ftext(best))
print(bestline)
print(line .. " " .. label(0) .. " " .. label(63))
