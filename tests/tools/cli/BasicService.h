// A service behind HTTP Basic authentication, as a handler of the tests'
// loopback server.
#pragma once

#include "tests/support/SoapAnswers.h"
#include "tests/support/TestHttpServer.h"

namespace tools_test {

// ServiceTest's answer "00" for alice:wonder; a 401 asking for Basic
// credentials otherwise.
inline support::HttpResponse BasicService(const support::HttpRequest& r)
{
    if (r.Header("Authorization") == "Basic YWxpY2U6d29uZGVy")
        return support::SoapResponse(support::ServiceTestAnswer("00"));
    return support::MakeResponse(401, "Unauthorized",
                                 {{"WWW-Authenticate", "Basic realm=\"torvexa\""}, {"Content-Type", "text/html"}},
                                 "<html>login</html>");
}

} // namespace tools_test
