/*
 * Checks the ITorvexa interface without a network, from its metadata table down to the calls it
 * makes on a soap::TInvoker. CallTable() registers the interface, finds its metadata by identifier
 * and has it build a call table around a RecordingInvoker. A method called on that table arrives
 * in Invoke(), which notes the arguments and the prepared result and then lets the test's answer
 * fill the result or throw. The invoker is passed by reference, so the tests declare it before the
 * service and it is destroyed after it.
 */
#include "binding/ITorvexa.h"

#include "binding/Registrations.h"
#include "binding/errors.h"
#include "soap/message/MessageTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/remotable/Invoker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ITorvexa1 {
namespace {

TEST(ITorvexa, MetaDataListsBothOperationsInTableOrder)
{
    const soap::TIntfMetaData& md = ITorvexa::MetaData();
    EXPECT_EQ(md.Name, "ITorvexa");
    EXPECT_EQ(md.IID, "{C021297A-2F54-3574-87CE-46DC7D31B45F}");
    ASSERT_EQ(md.Methods.size(), 2u);

    const soap::TIntfMethEntry& op = md.Methods[0];
    EXPECT_EQ(op.Name, "osImpExpInterface");
    EXPECT_EQ(op.Pos, 0);
    ASSERT_EQ(op.Params.size(), 1u);
    EXPECT_EQ(op.Params[0].Name, "ImpExpInterface");
    EXPECT_EQ(op.Params[0].Mode, soap::TParamMode::Const);
    // Types are compared by address, so the table must point at the very object StaticType()
    // returns, not at an equal description.
    EXPECT_EQ(op.Params[0].Type, &ImpExpInterface::StaticType());
    EXPECT_EQ(op.ResultType, &ImpExpInterface_Res::StaticType());

    const soap::TIntfMethEntry& test = md.Methods[1];
    EXPECT_EQ(test.Name, "ServiceTest");
    EXPECT_EQ(test.Pos, 1);
    EXPECT_TRUE(test.Params.empty());
    EXPECT_EQ(test.ResultType, &soap::StringType());
    EXPECT_NE(md.MakeCallTable, nullptr);
}

// Records each call and answers through `answer`.
class RecordingInvoker : public soap::TInvoker {
public:
    // The arguments are copied because the span does not own its elements. Object arguments are
    // copied as pointers and still point to the caller's request.
    struct Call {
        int method;
        std::vector<soap::TArgValue> args;
        std::size_t initialIndex;
        bool initialNoObject;
        std::string initialText;
    };
    std::vector<Call> calls;
    // The default leaves the result untouched, so the caller gets back what it had prepared.
    std::function<void(soap::TResultValue&)> answer = [](soap::TResultValue&) {};

    void Invoke(int methodIndex, std::span<const soap::TArgValue> args, soap::TResultValue& result) override
    {
        // The result is noted before the answer overwrites it. The flag stays false when the
        // result holds another kind than an object, so true means an object result without an
        // object.
        Call c{methodIndex, {args.begin(), args.end()}, result.index(), false, {}};
        if (auto* o = std::get_if<std::unique_ptr<soap::TRemotable>>(&result))
            c.initialNoObject = *o == nullptr;
        if (auto* s = std::get_if<std::string>(&result))
            c.initialText = *s;
        // Recorded before the answer runs, so a call whose answer throws is still listed.
        calls.push_back(std::move(c));
        answer(result);
    }
};

std::unique_ptr<ITorvexa> CallTable(soap::TInvoker& invoker)
{
    // The lookup below finds nothing unless the registration has run.
    InitITorvexa1();
    // The proxy's road: the interface found by its identifier.
    const soap::TIntfMetaData* md = soap::InvRegistry().GetInterface("{C021297A-2F54-3574-87CE-46DC7D31B45F}");
    if (!md)
        throw std::runtime_error("ITorvexa not registered");
    std::unique_ptr<soap::IInvokable> table = md->MakeCallTable(invoker);
    auto* intf = dynamic_cast<ITorvexa*>(table.get());
    if (!intf)
        throw std::runtime_error("call table is no ITorvexa");
    // Ownership moves only after the cast has succeeded. If it fails, the throw above leaves the
    // table with its first owner, which frees it.
    table.release();
    return std::unique_ptr<ITorvexa>(intf);
}

TEST(ITorvexa, ServiceTestIsForwardedByPositionAndGivesTheText)
{
    RecordingInvoker invoker;
    invoker.answer = [](soap::TResultValue& r) { r = std::string("00"); };
    auto service = CallTable(invoker);
    EXPECT_EQ(service->ServiceTest(), "00");
    ASSERT_EQ(invoker.calls.size(), 1u);
    EXPECT_EQ(invoker.calls[0].method, 1);
    EXPECT_TRUE(invoker.calls[0].args.empty());
    EXPECT_EQ(invoker.calls[0].initialIndex, 1u); // a text
    EXPECT_EQ(invoker.calls[0].initialText, "");
}

TEST(ITorvexa, OsImpExpInterfacePassesTheRequestAndHandsOverTheResponse)
{
    RecordingInvoker invoker;
    const soap::TRemotable* made = nullptr;
    invoker.answer = [&](soap::TResultValue& r) {
        auto response = std::make_unique<ImpExpInterface_Res>();
        response->set_result("OK");
        // The address is kept before the move, so the test can tell that the caller receives this
        // same object and not a copy.
        made = response.get();
        r = std::unique_ptr<soap::TRemotable>(std::move(response));
    };
    auto service = CallTable(invoker);
    ImpExpInterface request;
    std::unique_ptr<ImpExpInterface_Res> response = service->osImpExpInterface(&request);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response.get(), made);
    EXPECT_EQ(response->get_result(), "OK");
    ASSERT_EQ(invoker.calls.size(), 1u);
    EXPECT_EQ(invoker.calls[0].method, 0);
    ASSERT_EQ(invoker.calls[0].args.size(), 1u);
    EXPECT_EQ(std::get<const soap::TRemotable*>(invoker.calls[0].args[0]), &request);
    EXPECT_TRUE(invoker.calls[0].initialNoObject);
}

TEST(ITorvexa, OsImpExpInterfaceWithoutResultGivesNoObject)
{
    RecordingInvoker invoker;
    auto service = CallTable(invoker);
    // The default answer leaves the object result null, and null comes back. The null request
    // still travels as one argument; at(0) would throw if it were left out.
    EXPECT_EQ(service->osImpExpInterface(nullptr), nullptr);
    EXPECT_EQ(std::get<const soap::TRemotable*>(invoker.calls.at(0).args.at(0)), nullptr);
}

TEST(ITorvexa, ResultOfAnotherKindIsRefused)
{
    RecordingInvoker invoker;
    // An errors object is a TRemotable, so the kind of result fits and only its class is wrong.
    // The second half puts an integer where a text is expected.
    invoker.answer = [](soap::TResultValue& r) { r = std::unique_ptr<soap::TRemotable>(std::make_unique<errors>()); };
    auto service = CallTable(invoker);
    try {
        service->osImpExpInterface(nullptr);
        FAIL() << "no exception";
    } catch (const soap::ESOAPDomConvertError& e) {
        EXPECT_EQ(e.Message(), soap::texts::InvalidSOAPResponse);
    }
    invoker.answer = [](soap::TResultValue& r) { r = soap::Integer{7}; };
    EXPECT_THROW(service->ServiceTest(), soap::ESOAPDomConvertError);
}

TEST(ITorvexa, FailureOfTheCallReachesTheCallerUnchanged)
{
    RecordingInvoker invoker;
    // Both the message and the status code must survive, so the exception may not be wrapped or
    // replaced on its way through the call table.
    invoker.answer = [](soap::TResultValue&) { throw soap::ESOAPHTTPException("refused", 12029); };
    auto service = CallTable(invoker);
    try {
        service->ServiceTest();
        FAIL() << "no exception";
    } catch (const soap::ESOAPHTTPException& e) {
        EXPECT_EQ(e.Message(), "refused");
        EXPECT_EQ(e.StatusCode, 12029);
    }
}

} // namespace
} // namespace ITorvexa1
