/*
 * Turns typed ITorvexa calls into positional calls on a soap::TInvoker and unpacks the variant
 * that comes back. The metadata ties both sides together: it lists the operations with their
 * parameter and result types, and carries the factory that wraps an invoker in a call table. A
 * call picks its position, gets a result slot prepared from the metadata, goes through the
 * invoker, and has its result checked before the caller receives it.
 */
#include "binding/ITorvexa.h"

#include "soap/message/MessageTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/Invoker.h"

#include <utility>
#include <variant>

namespace ITorvexa1 {

namespace {

// Call uses these values as indexes into MetaData().Methods, so they must match the order of the
// entries there.
enum : int { osImpExpInterfacePos = 0, ServiceTestPos = 1 };

// The method table of a proxy: each operation is handed to the invoker by
// its position, the result slot starting at the result type's initial value.
class TCallTable final : public ITorvexa {
public:
    explicit TCallTable(soap::TInvoker& invoker) : FInvoker(invoker) {}

    std::unique_ptr<ImpExpInterface_Res> osImpExpInterface(const ImpExpInterface* request) override
    {
        // The upcast keeps a null request null. The array lives on this stack frame, so the
        // argument view is valid only during the call.
        const soap::TArgValue args[] = {static_cast<const soap::TRemotable*>(request)};
        soap::TResultValue result = Call(osImpExpInterfacePos, args);
        auto* object = std::get_if<std::unique_ptr<soap::TRemotable>>(&result);
        if (!object)
            throw soap::ESOAPDomConvertError(soap::texts::InvalidSOAPResponse);
        // A null object is a valid answer, and has to be handled before Type() is read through the
        // pointer below.
        if (!*object)
            return nullptr;
        // The result is handed out typed: anything but the declared class
        // would be a wrong cast, so it is refused rather than converted.
        if (&(*object)->Type() != &ImpExpInterface_Res::StaticType())
            throw soap::ESOAPDomConvertError(soap::texts::InvalidSOAPResponse);
        // Descriptors are compared by address above, so even a class derived from
        // ImpExpInterface_Res is refused and this downcast is exact. Ownership passes from the
        // variant to the caller.
        return std::unique_ptr<ImpExpInterface_Res>(static_cast<ImpExpInterface_Res*>(object->release()));
    }

    std::string ServiceTest() override
    {
        soap::TResultValue result = Call(ServiceTestPos, {});
        auto* text = std::get_if<std::string>(&result);
        if (!text)
            throw soap::ESOAPDomConvertError(soap::texts::InvalidSOAPResponse);
        return std::move(*text);
    }

private:
    soap::TResultValue Call(int pos, std::span<const soap::TArgValue> args)
    {
        soap::TResultValue result = soap::InitialResult(MetaData().Methods[pos].ResultType);
        FInvoker.Invoke(pos, args, result);
        return result;
    }

    // Held by reference, not owned: the invoker must outlive the table.
    soap::TInvoker& FInvoker;
};

std::unique_ptr<soap::IInvokable> MakeCallTable(soap::TInvoker& invoker)
{
    return std::make_unique<TCallTable>(invoker);
}

} // namespace

const soap::TIntfMetaData& ITorvexa::MetaData()
{
    // Built on the first call and kept for the life of the process, so every caller gets a
    // reference to the same object.
    static const soap::TIntfMetaData metaData = soap::CheckedMetaData({
        "ITorvexa",
        "{C021297A-2F54-3574-87CE-46DC7D31B45F}",
        {
            soap::TIntfMethEntry{"osImpExpInterface",
                                 osImpExpInterfacePos,
                                 {soap::TIntfParamEntry{"ImpExpInterface", soap::TParamMode::Const,
                                                        &ImpExpInterface::StaticType()}},
                                 &ImpExpInterface_Res::StaticType()},
            soap::TIntfMethEntry{"ServiceTest", ServiceTestPos, {}, &soap::StringType()},
        },
        &MakeCallTable,
    });
    return metaData;
}

} // namespace ITorvexa1
