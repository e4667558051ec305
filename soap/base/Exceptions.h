// The exception hierarchy of the SOAP layer. Every failure on the road of a
// service call is one of these; callers catch `Exception` and show Message().
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace soap {

// Base of every error the program raises and reports; carries its message.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override;
    // The message exactly as formed by the raiser (may be empty).
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Silent abort: the application-wide handler shows nothing for it.
class EAbort : public Exception {
public:
    using Exception::Exception;
    // The fixed "Operation aborted" abort.
    EAbort();
};

// The proxy cannot be cast to the requested interface.
class EIntfCastError : public Exception {
public:
    using Exception::Exception;
};

// Transport, URL, status and content-type failures of the HTTP transport.
class ESOAPHTTPException : public Exception {
public:
    // StatusCode: the HTTP status, the HTTP library's error code, or 0.
    ESOAPHTTPException(std::string message, std::int32_t statusCode = 0);
    std::int32_t StatusCode;
};

// A SOAP fault (or an unhandled mandatory header) in the response.
class ERemotableException : public Exception {
public:
    ERemotableException(std::string message, std::string faultCode = {},
                        std::string faultActor = {}, std::string faultDetail = {});
    std::string FaultCode;
    std::string FaultActor;
    std::string FaultDetail;
};

// A document that is not the SOAP the converter expects; an unregistered type.
class ESOAPDomConvertError : public Exception {
public:
    using Exception::Exception;
};

// The XML parser rejected the response body.
class EDOMParseError : public Exception {
public:
    using Exception::Exception;
};

// A fault field that does not hold a single text node.
class EXMLDocError : public Exception {
public:
    using Exception::Exception;
};

// Two reference targets with the same identifier.
class EListError : public Exception {
public:
    using Exception::Exception;
};

} // namespace soap
