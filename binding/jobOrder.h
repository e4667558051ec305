// The job order of an import/export job.
#pragma once

#include "binding/partners.h"
#include "binding/processBasedFields.h"
#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"

#include <string>

namespace ITorvexa1 {

// Groups the job order's own data with an array of partners and one processBasedFields object;
// both are the unnumbered types, distinct from the partners2 and processBasedFields3 that invoice
// uses.
#define jobOrder_FIELDS(P) \
    P(std::string, jobOrderId) \
    P(soap::TXSDateTime, jobOrderDate) \
    P(std::string, jobOrderCreator) \
    P(std::string, jobOrderComments) \
    P(Array_Of_partners, partners) \
    P(processBasedFields, processBasedFields)

class jobOrder : public soap::TRemotable {
    SOAP_REMOTABLE(jobOrder, jobOrder_FIELDS)
};

} // namespace ITorvexa1
