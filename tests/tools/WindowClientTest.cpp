// The window as the mock's client: the README's road, where Enter in a
// window whose settings name the mock runs the service test against it.
#include "RunningMock.h"

#include "app/Application.h"
#include "app/formMain.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using tools_test::RunningMock;

class WindowClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FApplication = support::MakeTestApplication(); }
    static void TearDownTestSuite() { FApplication.reset(); }

    // A window whose settings file (written as scripts/run.sh writes it) names `address`.
    std::unique_ptr<app::TfrmMain> Window(const std::string& address)
    {
        std::ofstream(FProgramDir.File("TorvexaTest.ini"), std::ios::binary)
            << "[Ayarlar]\r\nServisAdres=" << address << "\r\n";
        return std::make_unique<app::TfrmMain>(QString::fromStdString(FProgramDir.Path().string()));
    }

    static void PressEnter(app::TfrmMain& window)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(window.Edit1, &press);
        QCoreApplication::sendEvent(window.Edit1, &release);
    }

    static std::unique_ptr<app::TApplication> FApplication;
    support::TempDir FProgramDir;
};

std::unique_ptr<app::TApplication> WindowClient::FApplication;

TEST_F(WindowClient, EnterWithNothingTypedGivesTheMocksSuccessLine)
{
    RunningMock mock;
    const auto window = Window(mock.Address());
    EXPECT_EQ(window->Edit1->text().toStdString(), mock.Address());
    PressEnter(*window);
    EXPECT_EQ(window->KonsolSatirlari(), QStringList({"Test metodu çağrılıyor.", "İŞLEM Sonuç: 00- Başarılı"}));
    ASSERT_EQ(mock.Log().size(), 1u);
    EXPECT_NE(mock.Log()[0].find("ServiceTest code 00"), std::string::npos);
}

TEST_F(WindowClient, TheMocksFaultsAndStatusesReachTheConsole)
{
    tools::TMockOptions fault;
    fault.Fault = "Servis bakımda";
    tools::TMockOptions status;
    status.Status = 503;
    tools::TMockOptions code;
    code.Code = "11";
    struct Case {
        const char* Name;
        tools::TMockOptions Mock;
        QString Second; // %1: the mock's address
    };
    const Case cases[] = {
        {"fault", fault, "HATA: Servis bakımda"},
        {"status", status, "HATA: Service Unavailable (503) - '%1/soap/ITorvexa'"},
        {"code", code, "İŞLEM Sonuç: 11- Tablo yazma okuma hatası"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RunningMock mock(c.Mock);
        const auto window = Window(mock.Address());
        PressEnter(*window);
        const QStringList lines = window->KonsolSatirlari();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[1], c.Second.contains("%1") ? c.Second.arg(QString::fromStdString(mock.Address())) : c.Second);
    }
}

} // namespace
