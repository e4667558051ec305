#include "tools/ServiceClient.h"

#include "app/IniFile.h"
#include "binding/GetITorvexa.h"
#include "soap/HTTPRIO.h"

#include <stdexcept>

namespace tools {

namespace {

std::shared_ptr<ITorvexa1::ITorvexa> Proxy(const TServiceTarget& target)
{
    std::shared_ptr<soap::THTTPRIO> rio = soap::THTTPRIO::Create();
    rio->HTTPWebNode().CAFile = target.CAFile;
    if (!target.WSDLLocation.empty())
        return ITorvexa1::GetITorvexa(true, target.WSDLLocation, rio);
    return ITorvexa1::GetITorvexa(false, target.Address + "/soap/ITorvexa", rio);
}

} // namespace

std::string StoredServiceAddress(const std::filesystem::path& programDir)
{
    const app::TIniFile settings(QString::fromStdString((programDir / "TorvexaTest.ini").string()));
    return settings
        .ReadString(QStringLiteral("Ayarlar"), QStringLiteral("ServisAdres"), QStringLiteral("https://localhost:8080"))
        .toStdString();
}

int RunServiceTest(const TServiceTarget&, const std::function<void(const std::string&)>&)
{
    throw std::logic_error("waiting for the window's service test command");
}

std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget& target,
                                                        const ITorvexa1::ImpExpInterface& job)
{
    return Proxy(target)->osImpExpInterface(&job);
}

} // namespace tools
