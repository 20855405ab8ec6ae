-- wrk script: the requests of a mix that never touch the database, in turn on every
-- connection: the service document, a request on the entity set that is refused (403, no
-- permission granted) and a file of the API page. Each connection pauses 25 ms before each
-- request, as a user between clicks: the load stays below what the server can answer, so
-- that a p99 shows the wait for a thread rather than the queue of a saturated server.
--   wrk ... -s mixed.lua URL
local paths = { "/replicate/", "/replicate/TRX_DEP", "/replicate/swaggerui/dist/swagger-ui.css" }
local next_path = 0

function request()
  next_path = next_path % #paths + 1
  return wrk.format("GET", paths[next_path])
end

function delay()
  return 25
end
