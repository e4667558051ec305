// The request of osImpExpInterface: an import/export job with its job order and invoices.
#pragma once

#include "binding/invoice.h"
#include "binding/jobOrder.h"
#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define ImpExpInterface_FIELDS(P) \
    P(std::string, actionCode) \
    P(std::string, webServiceReqId) \
    P(std::string, processType) \
    P(std::string, cb) \
    P(jobOrder, jobOrder) \
    P(Array_Of_invoice, invoice)

class ImpExpInterface : public soap::TRemotable {
    SOAP_REMOTABLE(ImpExpInterface, ImpExpInterface_FIELDS)
};

} // namespace ITorvexa1
