#include "soap/message/RequestEncoder.h"

#include "soap/base/Exceptions.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/remotable/Property.h"
#include "soap/remotable/RemClassRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

class note : public soap::TRemotable {
#define note_FIELDS(P) P(std::string, text)
    SOAP_REMOTABLE(note, note_FIELDS)
};

class stray : public soap::TRemotable {
#define stray_FIELDS(P) P(std::string, text)
    SOAP_REMOTABLE(stray, stray_FIELDS)
};

const soap::TIntfMetaData& Notes()
{
    static const soap::TIntfMetaData intf{
        "INotes",
        "{0B6E1C33-7A51-4F0E-9D0C-0C3F5A9E2B11}",
        {
            {"Post", 0, {{"first", soap::TParamMode::Const, &note::StaticType()},
                         {"count", soap::TParamMode::Out, &soap::IntegerType()},
                         {"second", soap::TParamMode::Value, &note::StaticType()}},
             nullptr},
            {"Check", 1, {}, &soap::StringType()},
        },
    };
    static const bool registered = [] {
        soap::InvRegistry().RegisterInterface(intf, "urn:notes-INotes", "", "", "");
        soap::InvRegistry().RegisterExternalMethName(intf, "Check", "CheckNotes");
        soap::RemClassRegistry().RegisterXSClass(note::StaticType(), "urn:notes", "note", "");
        return true;
    }();
    (void)registered;
    return intf;
}

const std::string Head =
    "<?xml version=\"1.0\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const std::string Style = " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"";
const std::string Tail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string PostDocument()
{
    return Head + "<SOAP-ENV:Body xmlns:NS1=\"urn:notes-INotes\"" + Style +
           " xmlns:NS2=\"urn:notes\"><NS1:Post><first href=\"#1\"/><second href=\"#2\"/></NS1:Post>"
           "<NS2:note id=\"1\" xsi:type=\"NS2:note\"><text xsi:type=\"xsd:string\">a</text></NS2:note>"
           "<NS2:note id=\"2\" xsi:type=\"NS2:note\"><text xsi:type=\"xsd:string\">b</text></NS2:note>" +
           Tail;
}

// Out-only parameters are not written; a failed call leaves nothing behind,
// and every document starts again at NS1 and identifier 1.
TEST(RequestEncoder, EveryCallOnOneEncoderStartsAgainAtNS1AndIdentifier1)
{
    const auto& intf = Notes();
    note a, b;
    a.set_text("a");
    b.set_text("b");
    stray s;
    soap::TRequestEncoder encoder;
    const std::vector<soap::TArgValue> args{&a, soap::Integer{0}, &b};
    const std::vector<soap::TArgValue> failing{&a, soap::Integer{0}, &s};
    const std::string expected = PostDocument();
    EXPECT_EQ(encoder.Encode({&intf, 0, args, ""}), expected);
    EXPECT_THROW(encoder.Encode({&intf, 0, failing, ""}), soap::ESOAPDomConvertError);
    EXPECT_EQ(encoder.Encode({&intf, 0, args, ""}), expected);
}

TEST(RequestEncoder, NamesTheOperationByItsExternalNameInTheGivenOrRegisteredNamespace)
{
    const auto& intf = Notes();
    soap::TRequestEncoder encoder;
    EXPECT_EQ(encoder.Encode({&intf, 1, {}, ""}),
              Head + "<SOAP-ENV:Body xmlns:NS1=\"urn:notes-INotes\"" + Style + "><NS1:CheckNotes/>" + Tail);
    EXPECT_EQ(encoder.Encode({&intf, 1, {}, "urn:from-wsdl"}),
              Head + "<SOAP-ENV:Body xmlns:NS1=\"urn:from-wsdl\"" + Style + "><NS1:CheckNotes/>" + Tail);
}

TEST(RequestEncoder, RefusesUnknownMethodAndWrongArgumentCount)
{
    const auto& intf = Notes();
    soap::TRequestEncoder encoder;
    const std::vector<soap::TArgValue> one{static_cast<const soap::TRemotable*>(nullptr)};
    EXPECT_THROW(encoder.Encode({&intf, 2, {}, ""}), std::invalid_argument);
    EXPECT_THROW(encoder.Encode({&intf, 0, one, ""}), std::invalid_argument);
}

} // namespace
