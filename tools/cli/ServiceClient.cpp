#include "tools/cli/ServiceClient.h"

#include "client/IniFile.h"
#include "client/ServiceTestCommand.h"
#include "client/Settings.h"
#include "client/SettingsLocation.h"
#include "binding/GetITorvexa.h"
#include "soap/base/Format.h"
#include "soap/proxy/HTTPRIO.h"
#include "soap/base/MaskedURL.h"
#include "soap/base/PrintableText.h"

namespace tools {

namespace {

constexpr char SettingsNotRead[] = "torvexa: warning: cannot read the settings file %s (%s); using the address %s";
constexpr std::string_view ErrorPrefix = "HATA: ";

// A proxy of its own (kept in `rio` so that its transport can be read after
// the call), with the target's transport settings.
client::TProxyFactory ProxyFactory(const TServiceTarget& target, std::shared_ptr<soap::THTTPRIO>& rio)
{
    // Both captures are references: the factory must not be called once `target` or the caller's
    // `rio` is gone. Each call puts a new proxy into `rio`.
    return [&target, &rio] {
        rio = soap::THTTPRIO::Create();
        // Applied before the interface is bound, so that even the first request runs with the
        // target's credentials, proxy and limits.
        target.Transport.ApplyTo(rio->HTTPWebNode());
        if (!target.WSDLLocation.empty())
            return ITorvexa1::GetITorvexa(true, target.WSDLLocation, rio);
        return ITorvexa1::GetITorvexa(false, client::ServiceEndpoint(target.Address), rio);
    };
}

} // namespace

bool TTransportSettings::Empty() const
{
    // The optionals are tested for presence, not value: a limit of 0 or an empty NoProxy list
    // counts as set. A field missing from this test would be dropped by RunServiceTest, which then
    // takes the plain factory.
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
    // Unlike the fields above, a limit is assigned only when present, so the transport otherwise
    // keeps its own; 0 is present and is passed on.
    if (MaxFileSize)
        transport.MaxResponseSize = *MaxFileSize;
    if (ConnectTimeout)
        transport.ConnectTimeout = *ConnectTimeout;
    if (MaxTime)
        transport.MaxTime = *MaxTime;
    transport.Trace = Trace;
}

std::string StoredServiceAddress(const std::filesystem::path& programDir,
                                 const std::function<void(const std::string&)>& warn)
{
    const client::TIniFile settings(client::SettingsFile(programDir).Path.string());
    const client::TIniRead read = settings.Read(client::SettingsSection, client::AddressKey, client::DefaultServiceAddress);
    if (!read.Problem.empty())
        warn(soap::PrintableText(soap::Format(SettingsNotRead, {settings.FileName(), read.Problem, read.Value})));
    return read.Value;
}

int RunServiceTest(const TServiceTarget& target, const std::function<void(const std::string&)>& appendLine,
                   TServiceTestReport* report, std::string* answered)
{
    std::shared_ptr<soap::THTTPRIO> rio;
    const bool windowsOwn = target.Transport.Empty() && target.WSDLLocation.empty() && !report;
    const client::TServiceTestResult result =
        client::RunServiceTest(windowsOwn ? client::DirectProxy(target.Address) : ProxyFactory(target, rio),
                               [&](const std::string& line) {
                                   if (report) {
                                       report->Lines.push_back(line);
                                       if (line.starts_with(ErrorPrefix) && report->Error.empty())
                                           report->Error = line.substr(ErrorPrefix.size());
                                   }
                                   appendLine(line);
                               });
    if (report) {
        if (result.Outcome != client::TServiceTestOutcome::Failed)
            report->Code = result.Code;
        if (rio) {
            report->Endpoint = soap::MaskedURL(rio->HTTPWebNode().URL());
            report->Facts = rio->HTTPWebNode().LastCall();
        }
        if (report->Endpoint.empty() && target.WSDLLocation.empty())
            report->Endpoint = soap::MaskedURL(client::ServiceEndpoint(target.Address));
    }
    if (result.Outcome == client::TServiceTestOutcome::Failed)
        return 2;
    if (answered)
        *answered = result.Code;
    return result.Code == "00" ? 0 : 1;
}

std::shared_ptr<const soap::TSOAPDocument> LoadServiceWSDL(const TServiceTarget& target)
{
    std::shared_ptr<soap::THTTPRIO> rio;
    // Called for its effect on `rio`; the interface it returns is not needed.
    ProxyFactory(target, rio)();
    // The proxy owns the document; the returned pointer keeps the proxy.
    return std::shared_ptr<const soap::TSOAPDocument>(rio, &rio->WSDLDocument());
}

std::shared_ptr<soap::THTTPRIO> ServiceProxy(const TServiceTarget& target)
{
    std::shared_ptr<soap::THTTPRIO> rio;
    ProxyFactory(target, rio)();
    return rio;
}

std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget& target,
                                                        const ITorvexa1::ImpExpInterface& job)
{
    std::shared_ptr<soap::THTTPRIO> rio;
    return ProxyFactory(target, rio)()->osImpExpInterface(&job);
}

} // namespace tools
