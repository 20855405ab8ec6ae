-- wrk script: every request corrects a random existing transaction. The identifiers run
-- from 1 to the number given after "--" (the seeded rows); each wrk thread draws its own
-- sequence.
--   wrk ... -s correction.lua URL -- ROWS
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("seed", threads)
end

function init(args)
  rows = tonumber(args[1])
  if not rows or rows < 1 then
    error("correction.lua: give the number of seeded rows after --")
  end
  math.randomseed(os.time() * 1000 + seed)
end

function request()
  return wrk.format("GET", "/replicate/correction?Id=" .. math.random(rows))
end
