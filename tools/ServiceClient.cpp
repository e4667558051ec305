/*
 * Connects the tools to the client code of the window. ProxyFactory turns a target into a function
 * that makes a service proxy; RunServiceTest hands that function to the shared test command, while
 * SendJob calls it at once for a single request. StoredServiceAddress stands apart and only
 * supplies an address.
 */
#include "tools/ServiceClient.h"

#include "client/IniFile.h"
#include "client/ServiceTestCommand.h"
#include "client/Settings.h"
#include "client/SettingsLocation.h"
#include "binding/GetITorvexa.h"
#include "soap/Format.h"
#include "soap/HTTPRIO.h"

namespace tools {

namespace {

constexpr char SettingsNotRead[] = "torvexa: warning: cannot read the settings file %s (%s); using the address %s";

// Without a CA file and a WSDL location this is the window's own factory.
client::TProxyFactory ProxyFactory(const TServiceTarget& target)
{
    if (target.CAFile.empty() && target.WSDLLocation.empty())
        return client::DirectProxy(target.Address);
    // The target is captured by value because the factory may be called after the caller's
    // reference has gone.
    return [target] {
        std::shared_ptr<soap::THTTPRIO> rio = soap::THTTPRIO::Create();
        // Set before the proxy is made, so it already applies if the WSDL is fetched over this
        // connection object.
        rio->HTTPWebNode().CAFile = target.CAFile;
        if (!target.WSDLLocation.empty())
            return ITorvexa1::GetITorvexa(true, target.WSDLLocation, rio);
        return ITorvexa1::GetITorvexa(false, client::ServiceEndpoint(target.Address), rio);
    };
}

} // namespace

std::string StoredServiceAddress(const std::filesystem::path& programDir,
                                 const std::function<void(const std::string&)>& warn)
{
    const client::TIniFile settings(client::SettingsFile(programDir).Path.string());
    const client::TIniRead read = settings.Read(client::SettingsSection, client::AddressKey, client::DefaultServiceAddress);
    if (!read.Problem.empty())
        warn(soap::Format(SettingsNotRead, {settings.FileName(), read.Problem, read.Value}));
    // Returned with or without a problem; the warning names this same value.
    return read.Value;
}

int RunServiceTest(const TServiceTarget& target, const std::function<void(const std::string&)>& appendLine)
{
    const client::TServiceTestResult result = client::RunServiceTest(ProxyFactory(target), appendLine);
    // Tested first, so the code is looked at only when the call did not fail.
    if (result.Outcome == client::TServiceTestOutcome::Failed)
        return 2;
    return result.Code == "00" ? 0 : 1;
}

std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget& target,
                                                        const ITorvexa1::ImpExpInterface& job)
{
    return ProxyFactory(target)()->osImpExpInterface(&job);
}

} // namespace tools
