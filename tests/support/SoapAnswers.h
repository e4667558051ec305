// SOAP 1.1 answers of the service for tests that script a server.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The Envelope with its namespace declarations and the Body around `body`.
inline std::string SoapEnvelope(std::string_view body)
{
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
           std::string(body) + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The answer of ServiceTest with the status code `code`.
inline std::string ServiceTestAnswer(std::string_view code)
{
    return SoapEnvelope("<NS1:ServiceTestResponse xmlns:NS1=\"urn:TorvexaIntf-ITorvexa\"><return xsi:type=\"xsd:string\">" +
                        std::string(code) + "</return></NS1:ServiceTestResponse>");
}

} // namespace support
