// A document attached to an invoice.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"

#include <string>

namespace ITorvexa1 {

#define documents_FIELDS(P) \
    P(std::string, docNo) \
    P(soap::TXSDateTime, docDate) \
    P(std::string, docType)

class documents : public soap::TRemotable {
    SOAP_REMOTABLE(documents, documents_FIELDS)
};

// An array of documents objects; a slot may hold no object.
using Array_Of_documents = soap::TArrayOf<documents>;

} // namespace ITorvexa1
