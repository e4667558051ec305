// The mock's WSDL document and edits of it, for the drift check's tests.
#pragma once

#include "binding/GetITorvexa.h"
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/wsdl/WSDLWriter.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tools_test {

// The SOAP address the document names.
inline constexpr char MockWSDLAddress[] = "http://127.0.0.1:8080/soap/ITorvexa";

// The document the mock serves, naming MockWSDLAddress.
inline std::string MockWSDL()
{
    ITorvexa1::InitITorvexa1();
    return soap::WSDLDocument(ITorvexa1::ITorvexa::MetaData(), ITorvexa1::defSvc, ITorvexa1::defPrt,
                              MockWSDLAddress);
}

// One change of the document: every match of `Pattern` becomes `With`.
struct Edit {
    std::string Pattern;
    std::string With;
};

// `document` with `edits` made in order; fails the test when an edit finds
// nothing to change.
inline std::string Edited(std::string document, const std::vector<Edit>& edits)
{
    for (const Edit& edit : edits) {
        std::string changed = std::regex_replace(document, std::regex(edit.Pattern), edit.With);
        EXPECT_NE(changed, document) << "the edit found nothing: " << edit.Pattern;
        document = std::move(changed);
    }
    return document;
}

} // namespace tools_test
