// ITorvexa: the contract of the Torvexa service.
#pragma once

#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"
#include "soap/remotable/Invokable.h"

#include <memory>
#include <string>

namespace ITorvexa1 {

class ITorvexa : public soap::IInvokable {
public:
    // Sends the import/export job (read only, may be null) and gives the
    // service's response to the caller; null when the response carries none.
    virtual std::unique_ptr<ImpExpInterface_Res> osImpExpInterface(const ImpExpInterface* ImpExpInterface) = 0;
    // The service's health check: the status code it answers ("00", "10", "11", ...).
    virtual std::string ServiceTest() = 0;

    // The interface's metadata: name "ITorvexa", its identifier and both
    // operations in the order above; MakeCallTable builds a forwarding ITorvexa.
    static const soap::TIntfMetaData& MetaData();
};

} // namespace ITorvexa1
