#include "soap/base/Exceptions.h"

#include "soap/base/BaseTexts.h"

#include <utility>

namespace soap {

Exception::Exception(std::string message) : FMessage(std::move(message)) {}
Exception::~Exception() = default;

EAbort::EAbort() : Exception(texts::OperationAborted) {}

ESOAPHTTPException::ESOAPHTTPException(std::string message, std::int32_t statusCode)
    : Exception(std::move(message)), StatusCode(statusCode) {}

ERemotableException::ERemotableException(std::string message, std::string faultCode,
                                         std::string faultActor, std::string faultDetail)
    : Exception(std::move(message)), FaultCode(std::move(faultCode)),
      FaultActor(std::move(faultActor)), FaultDetail(std::move(faultDetail)) {}

} // namespace soap
