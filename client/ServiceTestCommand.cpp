/*
 * Runs one ServiceTest call and reports it as console lines. DirectProxy packs the endpoint and
 * transport set-up into a factory, which RunServiceTest calls inside its try block, so a
 * soap::Exception while making the proxy is reported like one from the call itself.
 */
#include "client/ServiceTestCommand.h"

#include "binding/GetITorvexa.h"
#include "soap/base/Exceptions.h"
#include "soap/base/PrintableText.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace client {

namespace {

constexpr char OpeningLine[] = "Test metodu çağrılıyor.";
constexpr char ResultPrefix[] = "İŞLEM Sonuç: ";
constexpr char ErrorPrefix[] = "HATA: ";
constexpr char ClosingErrorLine[] = "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.";

struct CodeMeaning {
    std::string_view Code;
    std::string_view Text;
};
constexpr std::array<CodeMeaning, 3> Meanings{{
    {"00", "- Başarılı"},
    {"10", "- Veritabanı bağlantı hatası"},
    {"11", "- Tablo yazma okuma hatası"},
}};

} // namespace

bool HasResultLine(std::string_view code)
{
    return std::any_of(Meanings.begin(), Meanings.end(), [&](const CodeMeaning& m) { return m.Code == code; });
}

// The endpoint is worked out once, here; the transport and proxy are made anew each time the
// factory runs.
TProxyFactory DirectProxy(const std::string& address, TTransportSetUp setUp)
{
    return [endpoint = ServiceEndpoint(address), setUp = std::move(setUp)] {
        if (!setUp)
            return ITorvexa1::GetITorvexa(false, endpoint, nullptr);
        std::shared_ptr<soap::THTTPRIO> rio = soap::THTTPRIO::Create();
        setUp(rio->HTTPWebNode());
        return ITorvexa1::GetITorvexa(false, endpoint, std::move(rio));
    };
}

TServiceTestResult RunServiceTest(const TProxyFactory& makeProxy, const TAppendLine& append)
{
    append(OpeningLine);
    // Declared outside the try block so that the handler can release it before appending the error
    // lines.
    std::shared_ptr<ITorvexa1::ITorvexa> proxy;
    try {
        proxy = makeProxy();
        const std::string Sonuc = proxy->ServiceTest();
        // Code and text are joined without a blank: "10" gives "İŞLEM Sonuç: 10- Veritabanı
        // bağlantı hatası". An unlisted code still returns Answered.
        for (const CodeMeaning& m : Meanings)
            if (Sonuc == m.Code)
                append(std::string(ResultPrefix) + Sonuc + std::string(m.Text));
        proxy.reset();
        return {TServiceTestOutcome::Answered, Sonuc};
    } catch (const soap::Exception& e) {
        proxy.reset();
        append(ErrorPrefix + soap::ConsoleMessage(e));
        append(ClosingErrorLine);
        return {TServiceTestOutcome::Failed, {}};
    }
}

} // namespace client
