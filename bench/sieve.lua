-- Sieve of Eratosthenes over a global array, ten times.
flags = {}
local count
for round = 1, 10 do
  for i = 0, 99999 do flags[i] = 1 end
  count = 0
  for i = 2, 99999 do
    if flags[i] == 1 then
      count = count + 1
      for j = i + i, 99999, i do flags[j] = 0 end
    end
  end
end
print(count)
