-- Counts the answers a row expects: the status given as the first script argument and,
-- when the second is not -1, a body of exactly that many bytes. Any other answer is
-- counted apart, and the first of them is kept to be shown. At the end one line:
--   answers expected=N unexpected=N first_unexpected=STATUS/LENGTH duration_us=N p99_us=N
--   socket_errors=CONNECT/READ/WRITE/TIMEOUT
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  expected_status = tonumber(args[1])
  expected_length = tonumber(args[2])
  expected, unexpected, first_unexpected = 0, 0, "-"
end

function response(status, headers, body)
  local length = body and #body or 0
  if status == expected_status and (expected_length < 0 or length == expected_length) then
    expected = expected + 1
  else
    if unexpected == 0 then first_unexpected = status .. "/" .. length end
    unexpected = unexpected + 1
  end
end

function done(summary, latency, requests)
  local good, bad, first = 0, 0, "-"
  for _, thread in ipairs(threads) do
    good = good + thread:get("expected")
    local theirs = thread:get("unexpected")
    if theirs > 0 and bad == 0 then first = thread:get("first_unexpected") end
    bad = bad + theirs
  end
  local e = summary.errors
  io.write(string.format("answers expected=%d unexpected=%d first_unexpected=%s duration_us=%d p99_us=%d "
    .. "socket_errors=%d/%d/%d/%d\n", good, bad, first, summary.duration, latency:percentile(99),
    e.connect, e.read, e.write, e.timeout))
end
