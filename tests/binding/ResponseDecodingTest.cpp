#include "tests/support/FullJob.h"

#include "binding/ITorvexa.h"
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "soap/message/RequestEncoder.h"
#include "soap/base/Exceptions.h"
#include "soap/message/ResponseDecoder.h"
#include "soap/message/RpcMessageWriter.h"
#include "soap/message/MessageReader.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ITorvexa1 {
namespace {

enum : int { osImpExpInterfacePos = 0, ServiceTestPos = 1 };

std::string Fixture(const std::string& name)
{
    return support::ReadFile(std::string(TORVEXA_TEST_DATA) + "/" + name);
}

class ResponseDecoding : public ::testing::Test {
protected:
    void SetUp() override { InitITorvexa1(); }

    std::unique_ptr<ImpExpInterface_Res> DecodeImpExp(const std::string& bytes)
    {
        soap::TResultValue result = soap::InitialResult(&ImpExpInterface_Res::StaticType());
        soap::TResponseDecoder().Decode(bytes, ITorvexa::MetaData(), osImpExpInterfacePos, result);
        auto& object = std::get<std::unique_ptr<soap::TRemotable>>(result);
        if (object) {
            EXPECT_EQ(&object->Type(), &ImpExpInterface_Res::StaticType());
        }
        return std::unique_ptr<ImpExpInterface_Res>(static_cast<ImpExpInterface_Res*>(object.release()));
    }
};

using Error = std::optional<std::pair<std::string, std::string>>; // code, description; nullopt: empty slot

// The ImpExpInterface parameter of an osImpExpInterface request, read as
// the mock reads it: the operation element checked, the parameter by name.
std::unique_ptr<soap::TRemotable> ReadRequest(const std::string& request, soap::TMissingTarget missing)
{
    const auto choose = [](std::string_view localName, std::string_view ns) {
        EXPECT_EQ(localName, "osImpExpInterface");
        EXPECT_EQ(ns, IntfNamespace);
        soap::TPartChoice choice;
        choice.Type = &ImpExpInterface::StaticType();
        choice.IsPartName = [](std::string_view name) { return name == "ImpExpInterface"; };
        return choice;
    };
    soap::TMessageRead read = soap::ReadMessage(request, choose, soap::DefaultConvertOptions, missing);
    EXPECT_TRUE(read.HasBodyElement);
    EXPECT_TRUE(read.PartFound);
    auto* object = std::get_if<std::unique_ptr<soap::TRemotable>>(&read.Value);
    return object ? std::move(*object) : nullptr;
}

std::vector<Error> Errors(const ImpExpInterface_Res& res)
{
    std::vector<Error> out;
    const Array_Of_errors& errors = res.get_errors();
    for (std::size_t i = 0; i < errors.Length(); ++i)
        out.push_back(errors[i] ? Error({errors[i]->get_errorCode(), errors[i]->get_errorDescription()})
                                : std::nullopt);
    return out;
}

TEST_F(ResponseDecoding, ImpExpInterfaceResponsesGiveTheirObjectsInDocumentOrder)
{
    struct Case {
        const char* Fixture;
        bool HasObject;
        std::string WebServiceReqId, Result;
        std::vector<Error> Errors;
    };
    const Case cases[] = {
        // Unknown <extra> ignored; webServiceReqId missing keeps "".
        {"osImpExpInterfaceResponse_inPlace.xml", true, "", "OK",
         {Error({"W1", "Uyarı & not"}), Error({"", "kodsuz"})}},
        // Slots follow the item elements (#3 before #2), not the targets' order;
        // unknown <processedAt> and <severity> ignored; a nil slot stays empty.
        {"osImpExpInterfaceResponse_byReference.xml", true, "42", "E",
         {Error({"E1", ""}), Error({"E2", "İkinci hata"}), std::nullopt}},
        {"osImpExpInterfaceResponse_noReturn.xml", false, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const auto res = DecodeImpExp(Fixture(c.Fixture));
        ASSERT_EQ(res != nullptr, c.HasObject);
        if (!res)
            continue;
        EXPECT_EQ(res->get_webServiceReqId(), c.WebServiceReqId);
        EXPECT_EQ(res->get_result(), c.Result);
        EXPECT_EQ(Errors(*res), c.Errors);
    }
}

TEST_F(ResponseDecoding, ServiceTestResponseGivesTheStatusCode)
{
    soap::TResultValue result = soap::InitialResult(&soap::StringType());
    soap::TResponseDecoder().Decode(Fixture("ServiceTestResponse.xml"), ITorvexa::MetaData(), ServiceTestPos, result);
    EXPECT_EQ(std::get<std::string>(result), "00");
}

TEST_F(ResponseDecoding, ResponseWrittenByTheMessageWriterReadsBackEqual)
{
    ImpExpInterface_Res res;
    res.set_webServiceReqId("42 & <x>");
    res.set_result(" E ");
    for (int i = 0; i < 3; ++i) {
        errors* e = res.get_errors().Add();
        e->set_errorCode("E" + std::to_string(i));
        e->set_errorDescription("Açıklama " + std::to_string(i));
    }
    res.get_errors().Append(nullptr);
    const soap::TRpcPart part{"return", &ImpExpInterface_Res::StaticType(), static_cast<const soap::TRemotable*>(&res)};
    const std::string doc = soap::WriteRpcMessage(IntfNamespace, "osImpExpInterfaceResponse", {&part, 1});

    const auto back = DecodeImpExp(doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_webServiceReqId(), res.get_webServiceReqId());
    EXPECT_EQ(back->get_result(), res.get_result());
    EXPECT_EQ(Errors(*back), Errors(res));
}

// What a service does with an incoming request: check the envelope, take
// the operation element and read its parameter. Every kind of field of
// the request tree must come back, which the encoder shows by writing the
// read tree to the same document.
TEST_F(ResponseDecoding, RequestReadThroughThePiecesEncodesToTheSameDocument)
{
    const auto job = test::MakeFullJob(2, 2);
    const soap::TArgValue args[] = {static_cast<const soap::TRemotable*>(job.get())};
    soap::TRequestEncoder encoder;
    const std::string request = encoder.Encode({&ITorvexa::MetaData(), osImpExpInterfacePos, args, ""});

    const std::unique_ptr<soap::TRemotable> read = ReadRequest(request, soap::TMissingTarget::ReadReferrer);
    ASSERT_TRUE(read);

    const soap::TArgValue again[] = {static_cast<const soap::TRemotable*>(read.get())};
    EXPECT_EQ(encoder.Encode({&ITorvexa::MetaData(), osImpExpInterfacePos, again, ""}), request);
}

// A request as the mock reads it: one invoice with 2,000 inline lines that
// the job refers to 2,000 times (48 KB) would make four million lines; the
// copies count, so reading stops at the limit instead.
TEST_F(ResponseDecoding, RequestWhoseCopiesExceedTheLimitIsRefusedAsTheMockReadsIt)
{
    const std::string request = Fixture("osImpExpInterfaceRequest_sharedInvoice.xml");
    try {
        ReadRequest(request, soap::TMissingTarget::Refuse);
        ADD_FAILURE() << "read without error";
    } catch (const soap::ESOAPDomConvertError& e) {
        EXPECT_EQ(e.Message(), "Referenced texts exceed " + std::to_string(16 * request.size() + (16u << 20)) + " bytes");
    }
}

// What SOAP::Lite sends: every text with a letter outside ASCII as base64.
TEST_F(ResponseDecoding, TextsThatSOAPLiteSendsAsBase64ReadAsTheirText)
{
    const auto res = DecodeImpExp(Fixture("osImpExpInterfaceResponse_soapLite.xml"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_webServiceReqId(), "RQ-2026-0001 Ağ&<>");
    EXPECT_EQ(res->get_result(), "E");
    EXPECT_EQ(Errors(*res), (std::vector<Error>{Error({"E102", "Fatura kalemi numarası (lineNo) 0: invoice[0].invoiceLine[0]"})}));
}

} // namespace
} // namespace ITorvexa1
