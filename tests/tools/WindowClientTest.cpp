// The window as the mock's client: the README's road, where Enter in a
// window whose settings name the mock runs the service test against it, and
// the window during a slow call.
// CTest label: gui
#include "tests/tools/mock/RunningMock.h"

#include "app/Application.h"
#include "app/formMain.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using tools_test::RunningMock;

const QString Opening = QStringLiteral("Test metodu çağrılıyor.");
const QString Success = QStringLiteral("İŞLEM Sonuç: 00- Başarılı");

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

    // Enter, then the wait for the call's end.
    static void RunWithEnter(app::TfrmMain& window)
    {
        QSignalSpy ended(&window, &app::TfrmMain::ServisTestBitti);
        PressEnter(window);
        EXPECT_TRUE(ended.wait(30000)) << "the call did not end";
    }

    static bool ShowActive(app::TfrmMain& window)
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Waits for the console's first line, the opening line of a call.
    static bool WaitForOpeningLine(app::TfrmMain& window, QSignalSpy& consoleChanged)
    {
        return !window.KonsolSatirlari().isEmpty() || consoleChanged.wait(10000);
    }

    std::string SettingsFile() const
    {
        std::ifstream in(FProgramDir.File("TorvexaTest.ini"), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static std::unique_ptr<app::TApplication> FApplication;
    support::TempDir FProgramDir;
};

// Presses the first button of every message box that opens while it lives.
class BoxCloser {
public:
    BoxCloser()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                FTexts << box->text();
                box->buttons().first()->click();
            }
        });
        FTimer.start(10);
    }
    const QStringList& Texts() const { return FTexts; }

private:
    QTimer FTimer;
    QStringList FTexts;
};

std::unique_ptr<app::TApplication> WindowClient::FApplication;

TEST_F(WindowClient, EnterWithNothingTypedGivesTheMocksSuccessLine)
{
    RunningMock mock;
    const auto window = Window(mock.Address());
    EXPECT_EQ(window->Edit1->text().toStdString(), mock.Address());
    RunWithEnter(*window);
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
        RunWithEnter(*window);
        const QStringList lines = window->KonsolSatirlari();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[1], c.Second.contains("%1") ? c.Second.arg(QString::fromStdString(mock.Address())) : c.Second);
    }
}

TEST_F(WindowClient, DuringACallTheWindowWorksAndRunsNoSecondCall)
{
    struct Case {
        const char* Name;
        const char* StartFocus; // where Enter is pressed
        const char* EndFocus;   // where the focus is when the call has ended
    };
    const Case cases[] = {
        {"Enter in the address field", "Edit1", "Edit1"},
        // Disabled, Servis Test must not hand its focus on to Kapat, where Enter would close the window.
        {"Enter on Servis Test", "BitBtn2", "BitBtn2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        tools::TMockOptions slow;
        slow.Delay = 3s;
        RunningMock mock(slow);
        const auto window = Window(mock.Address());
        ASSERT_TRUE(ShowActive(*window));
        QSignalSpy consoleChanged(window->Memo1, &QPlainTextEdit::textChanged);
        QSignalSpy ended(window.get(), &app::TfrmMain::ServisTestBitti);
        window->findChild<QWidget*>(c.StartFocus)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        // The opening line is there before the answer, and the window works.
        ASSERT_TRUE(WaitForOpeningLine(*window, consoleChanged));
        EXPECT_EQ(window->KonsolSatirlari(), QStringList{Opening});
        EXPECT_TRUE(mock.Log().empty()) << "the answer came before the check";
        EXPECT_TRUE(window->TestSuruyor());
        EXPECT_FALSE(window->BitBtn2->isEnabled());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        EXPECT_NE(QApplication::focusWidget(), window->BitBtn3);

        // Enter again and a click on Servis Test start nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
        EXPECT_TRUE(window->isVisible());

        // The address field, Adres Kaydet and C keep working; the running call keeps its address.
        const std::string typed = "http://127.0.0.1:1";
        window->Edit1->setText(QString::fromStdString(typed));
        {
            BoxCloser boxes;
            window->BitBtn1->click();
            EXPECT_EQ(boxes.Texts(), QStringList{"Ayarlar kaydedildi."});
        }
        EXPECT_EQ(SettingsFile(), "[Ayarlar]\r\nServisAdres=" + typed + "\r\n");
        window->Button1->click();
        EXPECT_TRUE(window->KonsolSatirlari().isEmpty());

        ASSERT_TRUE(ended.wait(15000)) << "the call did not end";
        EXPECT_EQ(window->KonsolSatirlari(), QStringList{Success});
        EXPECT_EQ(mock.Log().size(), 1u) << "one request";
        EXPECT_FALSE(window->TestSuruyor());
        EXPECT_TRUE(window->BitBtn2->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->focusWidget(), window->findChild<QWidget*>(c.EndFocus));
    }
}

TEST_F(WindowClient, LeavingDuringACallClosesTheWindowAtOnce)
{
    struct Case {
        const char* Name;
        std::function<void(app::TfrmMain&)> Leave;
    };
    const Case cases[] = {
        {"Esc", [](app::TfrmMain& w) { QTest::keyClick(w.Edit1, Qt::Key_Escape); }},
        {"Alt+K", [](app::TfrmMain& w) { QTest::keyClick(w.Edit1, Qt::Key_K, Qt::AltModifier); }},
        {"Kapat", [](app::TfrmMain& w) { QTest::mouseClick(w.BitBtn3, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        tools::TMockOptions slow;
        slow.Delay = 30s;
        RunningMock mock(slow);
        auto window = Window(mock.Address());
        ASSERT_TRUE(ShowActive(*window));
        QSignalSpy consoleChanged(window->Memo1, &QPlainTextEdit::textChanged);
        window->Edit1->setFocus();
        QTest::keyClick(window->Edit1, Qt::Key_Return);
        ASSERT_TRUE(WaitForOpeningLine(*window, consoleChanged));

        QElapsedTimer sinceLeaving;
        sinceLeaving.start();
        c.Leave(*window);
        // Alt+K reaches the button as a shortcut, through the event queue.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 1000));
        EXPECT_FALSE(window->TestSuruyor());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->KonsolSatirlari(), QStringList{Opening});
        // The window's end waits for the call's thread.
        window.reset();
        EXPECT_LT(sinceLeaving.elapsed(), 1000);
        // No answer was taken; the mock may have logged the departure.
        for (const std::string& line : mock.Log())
            EXPECT_NE(line.find("closed: the client left during its answer's delay of 30 s"), std::string::npos)
                << line;
    }
}

} // namespace
