#include "tools/ServiceClient.h"

#include "app/IniFile.h"
#include "app/Settings.h"
#include "app/ServiceTestCommand.h"
#include "binding/GetITorvexa.h"
#include "soap/HTTPRIO.h"

namespace tools {

namespace {

// A new proxy with the target's transport settings.
std::shared_ptr<soap::THTTPRIO> ConfiguredProxy(const TServiceTarget& target)
{
    std::shared_ptr<soap::THTTPRIO> rio = soap::THTTPRIO::Create();
    rio->HTTPWebNode().CAFile = target.CAFile;
    return rio;
}

// Without a CA file and a WSDL location this is the window's own factory.
app::TProxyFactory ProxyFactory(const TServiceTarget& target)
{
    if (target.CAFile.empty() && target.WSDLLocation.empty())
        return app::DirectProxy(target.Address);
    return [target] {
        std::shared_ptr<soap::THTTPRIO> rio = ConfiguredProxy(target);
        if (!target.WSDLLocation.empty())
            return ITorvexa1::GetITorvexa(true, target.WSDLLocation, rio);
        return ITorvexa1::GetITorvexa(false, app::ServiceEndpoint(target.Address), rio);
    };
}

} // namespace

std::string StoredServiceAddress(const std::filesystem::path& programDir)
{
    const app::TIniFile settings(QString::fromStdString(programDir.string()) + "/" + app::SettingsFileName);
    return settings.ReadString(app::SettingsSection, app::AddressKey, app::DefaultServiceAddress).toStdString();
}

int RunServiceTest(const TServiceTarget& target, const std::function<void(const std::string&)>& appendLine)
{
    const app::TServiceTestResult result = app::RunServiceTest(ProxyFactory(target), appendLine);
    if (result.Outcome == app::TServiceTestOutcome::Failed)
        return 2;
    return result.Code == "00" ? 0 : 1;
}

std::shared_ptr<const soap::TSOAPDocument> LoadServiceWSDL(const TServiceTarget& target)
{
    std::shared_ptr<soap::THTTPRIO> rio = ConfiguredProxy(target);
    ITorvexa1::GetITorvexa(true, target.WSDLLocation, rio);
    // The proxy owns the document; the returned pointer keeps the proxy.
    return std::shared_ptr<const soap::TSOAPDocument>(rio, &rio->WSDLDocument());
}

std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget& target,
                                                        const ITorvexa1::ImpExpInterface& job)
{
    return ProxyFactory(target)()->osImpExpInterface(&job);
}

} // namespace tools
