// The credential dialog comes up in the middle of whatever the user does:
// an Enter typed for the window must not answer it.
// CTest label: gui
#include "app/CredentialDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(CredentialDialog, EnterAnswersItOnlyOnceItHasSettled)
{
    bool earlyEnterLeftItOpen = false;
    QTimer typist;
    int ticks = 0;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* userName = dialog->findChild<QLineEdit*>("UserName");
        if (ticks++ == 0) {
            // Typed at once, as for the address field, with its Enter.
            QTest::keyClicks(userName, "abc");
            QTest::keyClick(userName, Qt::Key_Return);
            earlyEnterLeftItOpen = dialog->isVisible();
        } else if (ticks * 50 > app::CredentialDialogSettleTime.count() + 200) {
            QTest::keyClick(userName, Qt::Key_Return);
        }
    });
    typist.start(50);
    const std::optional<soap::TCredentials> answer =
        app::AskCredentials({"http://127.0.0.1:8080/soap/ITorvexa", false});
    typist.stop();
    EXPECT_TRUE(earlyEnterLeftItOpen);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->UserName, "abc");
    EXPECT_EQ(answer->Password, "");
}

// The address stands above the password field: shown as the console shows
// it, so that a right-to-left override cannot turn it around, and within
// the window's width, so that a long one leaves the buttons on the screen.
TEST(CredentialDialog, ShowsTheAddressEscapedAndNoWiderThanTheWindow)
{
    const std::string url = "http://127.0.0.1:8080/\u202emoc.knab-doog//:sptth/" + std::string(6000, 'a') +
                            "/soap/ITorvexa";
    QString shown;
    int width = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->findChild<QLabel*>("Question")->text();
        width = dialog->sizeHint().width();
        dialog->reject();
    });
    EXPECT_FALSE(app::AskCredentials({url, false}).has_value());
    EXPECT_TRUE(shown.contains(QStringLiteral("http://127.0.0.1:8080/\\u202emoc"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar(0x202e)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/soap/ITorvexa")));
    EXPECT_LT(width, 800);
}

} // namespace
