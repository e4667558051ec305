#include "tools/ServiceClient.h"

#include "app/IniFile.h"
#include "app/Settings.h"
#include "app/ServiceTestCommand.h"
#include "binding/GetITorvexa.h"
#include "soap/HTTPRIO.h"
#include "soap/MaskedURL.h"

namespace tools {

namespace {

constexpr std::string_view ErrorPrefix = "HATA: ";

// A proxy of its own (kept in `rio` so that its transport can be read after
// the call); without settings and without a WSDL location it is built as
// the window builds it.
app::TProxyFactory ProxyFactory(const TServiceTarget& target, std::shared_ptr<soap::THTTPRIO>& rio)
{
    return [&target, &rio] {
        rio = soap::THTTPRIO::Create();
        target.Transport.ApplyTo(rio->HTTPWebNode());
        if (!target.WSDLLocation.empty())
            return ITorvexa1::GetITorvexa(true, target.WSDLLocation, rio);
        return ITorvexa1::GetITorvexa(false, app::ServiceEndpoint(target.Address), rio);
    };
}

} // namespace

bool TTransportSettings::Empty() const
{
    return CAFile.empty() && !User && Proxy.empty() && !NoProxy && !ProxyUser && !MaxFileSize && !ConnectTimeout &&
           !MaxTime && !Trace;
}

void TTransportSettings::ApplyTo(soap::THTTPReqResp& transport) const
{
    transport.CAFile = CAFile;
    transport.ServerCredentials = User;
    transport.Proxy = Proxy;
    transport.NoProxy = NoProxy;
    transport.ProxyCredentials = ProxyUser;
    if (MaxFileSize)
        transport.MaxResponseSize = *MaxFileSize;
    if (ConnectTimeout)
        transport.ConnectTimeout = *ConnectTimeout;
    if (MaxTime)
        transport.MaxTime = *MaxTime;
    transport.Trace = Trace;
}

std::string StoredServiceAddress(const std::filesystem::path& programDir)
{
    const app::TIniFile settings(QString::fromStdString(programDir.string()) + "/" + app::SettingsFileName);
    return settings.ReadString(app::SettingsSection, app::AddressKey, app::DefaultServiceAddress).toStdString();
}

int RunServiceTest(const TServiceTarget& target, const std::function<void(const std::string&)>& appendLine,
                   TServiceTestReport* report)
{
    std::shared_ptr<soap::THTTPRIO> rio;
    const bool windowsOwn = target.Transport.Empty() && target.WSDLLocation.empty() && !report;
    const app::TServiceTestResult result =
        app::RunServiceTest(windowsOwn ? app::DirectProxy(target.Address) : ProxyFactory(target, rio),
                            [&](const std::string& line) {
                                if (report) {
                                    report->Lines.push_back(line);
                                    if (line.starts_with(ErrorPrefix) && report->Error.empty())
                                        report->Error = line.substr(ErrorPrefix.size());
                                }
                                appendLine(line);
                            });
    if (report) {
        if (result.Outcome != app::TServiceTestOutcome::Failed)
            report->Code = result.Code;
        if (rio) {
            report->Endpoint = soap::MaskedURL(rio->HTTPWebNode().URL());
            report->Facts = rio->HTTPWebNode().LastCall();
        }
        if (report->Endpoint.empty() && target.WSDLLocation.empty())
            report->Endpoint = soap::MaskedURL(app::ServiceEndpoint(target.Address));
    }
    if (result.Outcome == app::TServiceTestOutcome::Failed)
        return 2;
    return result.Code == "00" ? 0 : 1;
}

std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget& target,
                                                        const ITorvexa1::ImpExpInterface& job)
{
    std::shared_ptr<soap::THTTPRIO> rio;
    return ProxyFactory(target, rio)()->osImpExpInterface(&job);
}

} // namespace tools
