-- wrk script: every request corrects a random existing transaction. The identifiers run
-- from 1 to the number given after "--" (the seeded rows); each wrk thread draws its own
-- sequence. With "keyed" after the rows, every request carries an Idempotency-Key of its
-- own, never sent before.
--   wrk ... -s correction.lua URL -- ROWS [keyed]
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
  keyed = args[2] == "keyed"
  key_prefix = string.format("bench-%d-%d-%d-", seed, os.time(), math.random(1000000000))
  sent = 0
end

function request()
  local path = "/replicate/correction?Id=" .. math.random(rows)
  if not keyed then
    return wrk.format("GET", path)
  end
  sent = sent + 1
  return wrk.format("GET", path, { ["Idempotency-Key"] = key_prefix .. sent })
end
