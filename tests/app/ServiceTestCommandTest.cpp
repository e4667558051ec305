// "Servis Test" end to end: the real window (offscreen) against a real
// loopback server, and the console lines each answer or failure leaves.
#include "app/CredentialDialog.h"
#include "app/formMain.h"
#include "binding/Registrations.h"
#include "soap/http/CredentialPrompt.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/SoapAnswers.h"
#include "tests/support/TestHttpServer.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using support::ServiceTestAnswer;
using support::SoapResponse;
using support::TestHttpServer;

const QString Opening = QStringLiteral("Test metodu çağrılıyor.");
const QString Closing = QStringLiteral("Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.");

class ServisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ITorvexa1::InitITorvexa1(); }

    void SetUp() override { window = std::make_unique<app::TfrmMain>(FDir.path()); }

    // Types `address`, presses "Servis Test" and waits for the call's end;
    // the console's lines after it.
    QStringList Run(const std::string& address)
    {
        window->Edit1->setText(QString::fromStdString(address));
        QSignalSpy ended(window.get(), &app::TfrmMain::ServisTestBitti);
        window->BitBtn2->click();
        EXPECT_TRUE(ended.wait(30000)) << "the call did not end";
        return window->KonsolSatirlari();
    }

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(server.Port()); }

    // Has `answerer` hand the credential dialog to `answer` whenever it is up.
    static void AnswerCredentialDialog(QTimer& answerer, std::function<void(QDialog&)> answer)
    {
        QObject::connect(&answerer, &QTimer::timeout, [answer = std::move(answer)] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->objectName() == "CredentialDialog")
                answer(*dialog);
        });
        answerer.start(20);
    }

    // Enters `user` and `password` in the credential dialog and accepts it.
    static void Enter(QDialog& dialog, const char* user, const char* password)
    {
        dialog.findChild<QLineEdit*>("UserName")->setText(user);
        dialog.findChild<QLineEdit*>("Password")->setText(password);
        dialog.accept();
    }

    QTemporaryDir FDir;
    TestHttpServer server;
    std::unique_ptr<app::TfrmMain> window;
};

TEST_F(ServisTest, ShowsWhatTheReturnedCodeMeans)
{
    struct Case {
        std::string code;
        QStringList lines;
    };
    const Case cases[] = {
        {"00", {Opening, QStringLiteral("İŞLEM Sonuç: 00- Başarılı")}},
        {"10", {Opening, QStringLiteral("İŞLEM Sonuç: 10- Veritabanı bağlantı hatası")}},
        {"11", {Opening, QStringLiteral("İŞLEM Sonuç: 11- Tablo yazma okuma hatası")}},
        {"01", {Opening}},
        {" 00", {Opening}},
        {"00 ", {Opening}},
        {"", {Opening}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        window->Button1->click();
        server.Enqueue(SoapResponse(ServiceTestAnswer(c.code)));
        EXPECT_EQ(Run(Address()), c.lines);
    }
}

TEST_F(ServisTest, RunsFollowOneAnotherUntilTheConsoleIsCleared)
{
    server.SetHandler([](const support::HttpRequest&) { return SoapResponse(ServiceTestAnswer("00")); });
    Run(Address());
    const QString success = QStringLiteral("İŞLEM Sonuç: 00- Başarılı");
    EXPECT_EQ(Run(Address()), (QStringList{Opening, success, Opening, success}));
    // Each run made its own proxy, and with it its own connection.
    EXPECT_EQ(server.ConnectionsAccepted(), 2);
    EXPECT_TRUE(server.WaitForConnectionsClosed(2));
    window->Button1->click();
    EXPECT_EQ(Run(Address()), (QStringList{Opening, success}));
}

TEST_F(ServisTest, ReportsFailuresWithTheExceptionsOwnMessage)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(support::ClosedPort());
    server.Enqueue(SoapResponse(support::SoapEnvelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                                      "<faultstring>Servis bakımda</faultstring></SOAP-ENV:Fault>"),
                                500));
    struct Case {
        std::string address;
        std::string message;
    };
    const Case cases[] = {
        {Address(), "Servis bakımda"},
        {"", "Invalid url '/soap/ITorvexa' - only supports 'http' and 'https' schemes"},
        {"127.0.0.1:8080", "Invalid url '127.0.0.1:8080/soap/ITorvexa' - only supports 'http' and 'https' schemes"},
        {"ftp://127.0.0.1", "Invalid url 'ftp://127.0.0.1/soap/ITorvexa' - only supports 'http' and 'https' schemes"},
        {refused, "A connection with the server could not be established - URL:" + refused +
                      "/soap/ITorvexa - SOAPAction:urn:TorvexaIntf-ITorvexa#ServiceTest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        window->Button1->click();
        EXPECT_EQ(Run(c.address),
                  (QStringList{Opening, QStringLiteral("HATA: ") + QString::fromStdString(c.message), Closing}));
    }
}

TEST_F(ServisTest, ShowsControlCharactersInTheServersTextAsEscapes)
{
    // A fault text whose line break would forge a result line of its own.
    server.Enqueue(SoapResponse(support::SoapEnvelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                                      "<faultstring>Servis&#13;\nİŞLEM Sonuç: 00- Başarılı\t!"
                                                      "</faultstring></SOAP-ENV:Fault>"),
                                500));
    EXPECT_EQ(Run(Address()), (QStringList{Opening, QStringLiteral("HATA: Servis\\r\\nİŞLEM Sonuç: 00- Başarılı\\t!"),
                                           Closing}));
}

TEST_F(ServisTest, SendsTheAddressAsTypedWithThePathAppended)
{
    server.Enqueue(SoapResponse(ServiceTestAnswer("00")));
    Run(Address() + "/");
    EXPECT_EQ(server.OnlyRequest().Target, "//soap/ITorvexa");
}

TEST_F(ServisTest, AsksForCredentialsWhenTheServiceWantsThem)
{
    soap::SetCredentialPrompt(&app::AskCredentials);
    const auto unauthorized = support::MakeResponse(401, "Unauthorized",
                                                    {{"WWW-Authenticate", "Basic realm=\"torvexa\""},
                                                     {"Content-Type", "text/html"}},
                                                    "<html>401</html>");
    struct Case {
        bool answer;
        QStringList lines;
    };
    const Case cases[] = {
        {true, {Opening, QStringLiteral("İŞLEM Sonuç: 00- Başarılı")}},
        {false, {Opening, QStringLiteral("HATA: Operation aborted"), Closing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TestHttpServer fresh;
        fresh.SetHandler([&](const support::HttpRequest& r) {
            return r.Header("Authorization") == "Basic dXNlcjpwYXNz" ? SoapResponse(ServiceTestAnswer("00")) : unauthorized;
        });
        QTimer answerer;
        bool asked = false;
        AnswerCredentialDialog(answerer, [&](QDialog& dialog) {
            asked = true;
            if (c.answer)
                Enter(dialog, "user", "pass");
            else
                dialog.reject();
        });
        window->Button1->click();
        EXPECT_EQ(Run("http://127.0.0.1:" + std::to_string(fresh.Port())), c.lines);
        EXPECT_TRUE(asked);
        // After the dialog, one request with the credentials: the scheme
        // the service offered goes out at once.
        const auto requests = fresh.Requests();
        ASSERT_EQ(requests.size(), c.answer ? 2u : 1u);
        EXPECT_EQ(requests.back().Header("Authorization"),
                  c.answer ? std::optional<std::string>("Basic dXNlcjpwYXNz") : std::nullopt);
    }
    soap::SetCredentialPrompt(nullptr);
}

// A service that echoes a password in its fault text: the console shows
// "***" in its place, for the password entered in the dialog and for the
// one written in the address.
TEST_F(ServisTest, ShowsNoPasswordTheServiceEchoes)
{
    soap::SetCredentialPrompt(&app::AskCredentials);
    TestHttpServer echoing;
    echoing.SetHandler([](const support::HttpRequest& r) {
        if (!r.Header("Authorization"))
            return support::MakeResponse(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"torvexa\""}},
                                         "");
        // Both passwords, and the Authorization header as the service saw it.
        return SoapResponse(support::SoapEnvelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>"
                                                  "Gizli-42 / adres-99 / " + *r.Header("Authorization") +
                                                  " reddedildi</faultstring></SOAP-ENV:Fault>"),
                            500);
    });
    QTimer answerer;
    AnswerCredentialDialog(answerer, [](QDialog& dialog) { Enter(dialog, "user", "Gizli-42"); });
    window->Button1->click();
    const QStringList lines = Run("http://user:adres-99@127.0.0.1:" + std::to_string(echoing.Port()));
    soap::SetCredentialPrompt(nullptr);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("HATA: *** / *** / Basic *** reddedildi")) << lines[1].toStdString();
}

TEST_F(ServisTest, ClosingTheWindowWhileTheCredentialDialogIsOpenEndsTheCallAtOnce)
{
    soap::SetCredentialPrompt(&app::AskCredentials);
    server.SetHandler([](const support::HttpRequest&) {
        return support::MakeResponse(401, "Unauthorized",
                                     {{"WWW-Authenticate", "Basic realm=\"torvexa\""}, {"Content-Type", "text/html"}},
                                     "<html>401</html>");
    });
    window->show();
    window->Edit1->setText(QString::fromStdString(Address()));
    // Closes the window, as the desktop does when the session ends, once the dialog is up.
    QEventLoop closed;
    QElapsedTimer sinceClose;
    bool dialogOutlivedTheWindow = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "CredentialDialog")
            return;
        if (sinceClose.isValid()) {
            // Still there a tick later: noted, and closed so that the test can go on.
            dialogOutlivedTheWindow = true;
            dialog->reject();
            return;
        }
        sinceClose.start();
        window->close();
        closed.quit();
    });
    closer.start(20);
    QTimer::singleShot(30000, &closed, &QEventLoop::quit);
    window->BitBtn2->click();
    closed.exec();
    ASSERT_TRUE(sinceClose.isValid()) << "the dialog did not open";

    EXPECT_FALSE(dialogOutlivedTheWindow);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->TestSuruyor());
    EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    window.reset();
    EXPECT_LT(sinceClose.elapsed(), 1000);
    EXPECT_EQ(server.Requests().size(), 1u) << "no request with credentials";
    soap::SetCredentialPrompt(nullptr);
}

} // namespace
