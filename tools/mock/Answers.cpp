/*
 * Builds the mock's HTTP responses as plain values, keeping no state between calls. Fault, code
 * and result answers pass a soap writer's document through one helper that sets the media type and
 * body, then adjust status or log note where needed. Plain status answers bypass SOAP and fill in
 * the response directly.
 */
#include "tools/mock/Answers.h"

#include "binding/Namespaces.h"
#include "soap/message/RpcMessageWriter.h"
#include "soap/message/SOAPFaultWriter.h"
#include "soap/remotable/TypeInfo.h"

#include <optional>

namespace tools {

namespace {

std::string HTMLStatusPage(int status)
{
    const std::string_view phrase = ReasonPhrase(status);
    // A status with no known phrase leaves no trailing blank: 404 gives "404 Not Found", 299 just
    // "299".
    const std::string title = std::to_string(status) + (phrase.empty() ? "" : " " + std::string(phrase));
    return "<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1><p>torvexa mock: every SOAP request is answered with this status.</p></body></html>\n";
}

THTTPResponse SOAPAnswer(std::string body)
{
    THTTPResponse response;
    response.ContentType = XMLContentType;
    response.Body = std::move(body);
    return response;
}

} // namespace

THTTPResponse FaultAnswer(int status, std::string_view code, const std::string& text, std::string_view actor,
                          std::optional<std::string_view> detail)
{
    THTTPResponse response = SOAPAnswer(soap::SOAPFaultDocument(code, text, actor, detail));
    response.Status = status;
    // Raw text is fine here: the server escapes and shortens the note when logging it.
    response.LogNote = "fault: " + text;
    return response;
}

THTTPResponse CodeAnswer(const std::string& operation, const std::string& code)
{
    const soap::TRpcPart part{"return", &soap::StringType(), code};
    THTTPResponse response =
        SOAPAnswer(soap::WriteRpcMessage(ITorvexa1::IntfNamespace, operation + "Response", {&part, 1}));
    response.LogNote = operation + " code " + code;
    return response;
}

THTTPResponse ResultAnswer(const std::string& operation, const soap::TRemotable& result)
{
    // Holds only the address of `result`, which the caller keeps alive during the call.
    const soap::TRpcPart part{"return", &result.Type(), &result};
    return SOAPAnswer(soap::WriteRpcMessage(ITorvexa1::IntfNamespace, operation + "Response", {&part, 1}));
}

THTTPResponse StatusAnswer(int status, const std::string& body)
{
    THTTPResponse response;
    response.Status = status;
    response.ContentType = body.empty() ? "text/html" : "text/plain; charset=utf-8";
    // For 204 and 304 the server's Compose leaves this body out.
    response.Body = body.empty() ? HTMLStatusPage(status) : body;
    response.LogNote = "status " + std::to_string(status);
    return response;
}

} // namespace tools
