// The mock's WSDL document and edits of it, for the drift check's tests.
#pragma once

#include "tests/support/MockWSDL.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tools_test {

using support::MockWSDL;
using support::MockWSDLAddress;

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
