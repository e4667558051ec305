#include "tools/ServiceClient.h"

#include "app/IniFile.h"

#include <stdexcept>

namespace tools {

std::string StoredServiceAddress(const std::filesystem::path& programDir)
{
    const app::TIniFile settings(QString::fromStdString((programDir / "TorvexaTest.ini").string()));
    return settings.ReadString(QStringLiteral("Ayarlar"), QStringLiteral("ServisAdres"), QStringLiteral("https://localhost:8080"))
        .toStdString();
}

int RunServiceTest(const TServiceTarget&, const std::function<void(const std::string&)>&)
{
    throw std::logic_error("waiting for the proxy");
}

std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget&, const ITorvexa1::ImpExpInterface&)
{
    throw std::logic_error("waiting for the proxy");
}

} // namespace tools
