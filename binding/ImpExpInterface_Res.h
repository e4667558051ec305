// The response of osImpExpInterface: request identifier, result text and errors.
#pragma once

#include "binding/errors.h"
#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define ImpExpInterface_Res_FIELDS(P) \
    P(std::string, webServiceReqId) \
    P(std::string, result) \
    P(Array_Of_errors, errors)

class ImpExpInterface_Res : public soap::TRemotable {
    SOAP_REMOTABLE(ImpExpInterface_Res, ImpExpInterface_Res_FIELDS)
};

} // namespace ITorvexa1
