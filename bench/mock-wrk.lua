-- wrk script: POSTs one SOAP request document again and again.
--   BODY_FILE    the request document (as `torvexa request ...` prints it)
--   SOAP_ACTION  the SOAPAction header's value, quotes included
local file = assert(io.open(os.getenv("BODY_FILE"), "rb"))
wrk.method = "POST"
wrk.path = "/soap/ITorvexa"
wrk.body = file:read("*a")
file:close()
wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
wrk.headers["SOAPAction"] = os.getenv("SOAP_ACTION")

-- Anything but 200 means the figures are not about the answers we want.
local failed = 0
response = function(status, headers, body)
  if status ~= 200 then
    failed = failed + 1
  end
end
done = function(summary, latency, requests)
  io.write(string.format("non-200 answers: %d\n", failed))
end
