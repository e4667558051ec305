#include "binding/GetITorvexa.h"

namespace ITorvexa1 {

std::shared_ptr<ITorvexa> GetITorvexa(bool UseWSDL, const std::string& Addr, std::shared_ptr<soap::THTTPRIO> HTTPRIO)
{
    std::string addr = Addr;
    if (addr.empty())
        addr = UseWSDL ? defWSDL : defURL;
    // The local reference goes when this function ends, so a proxy created
    // here lives on only through the returned interface reference.
    std::shared_ptr<soap::THTTPRIO> RIO = HTTPRIO ? std::move(HTTPRIO) : soap::THTTPRIO::Create();
    std::shared_ptr<ITorvexa> result = RIO->As<ITorvexa>();
    if (UseWSDL) {
        RIO->SetWSDLLocation(addr);
        RIO->SetService(defSvc);
        RIO->SetPort(defPrt);
    } else {
        RIO->SetURL(addr);
    }
    return result;
}

} // namespace ITorvexa1
