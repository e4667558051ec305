/*
 * Checks the texts of the program's error boxes and the guard that shows them. The first tests
 * call the text functions directly: one builds the text for a soap::Exception, the other the text
 * for a foreign object. The later tests throw real objects through app::RunGuarded and through
 * Qt's event delivery, then read the recorded boxes. A ModalBoxes object must exist before the
 * throw, since its record is what the checks read.
 */
#include "app/ApplicationErrors.h"

#include "ModalBoxes.h"
#include "app/ApplicationTitle.h"
#include "soap/base/Exceptions.h"

#include <gmock/gmock.h>
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <stdexcept>
#include <string>

namespace {

using ::testing::MatchesRegex;

TEST(ErrorBoxText, AppendsADotOnlyAfterACharacterThatSortsAfterIt)
{
    // The last character decides: '!' (0x21), ',' (0x2C), '-' (0x2D) and the blank (0x20) sort
    // before '.' (0x2E) and get no dot, while '/' (0x2F) does. "çağrı" ends in the UTF-8 byte
    // 0xB1, which must count as above '.', so a signed char comparison would fail here. An empty
    // message stays empty.
    struct Case {
        const char* message;
        const char* text;
    } cases[] = {
        {"Unable to write to /x/TorvexaTest.ini", "Unable to write to /x/TorvexaTest.ini."},
        {"Bitti.", "Bitti."},
        {"Hata!", "Hata!"},
        {"eksi-", "eksi-"},
        {"virgül,", "virgül,"},
        {"boşluk ", "boşluk "},
        {"slash/", "slash/."},
        {"digit0", "digit0."},
        {"çağrı", "çağrı."},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(app::ErrorBoxText(soap::Exception(c.message)), c.text);
    }
}

TEST(ErrorBoxText, TakesTheInnermostNonEmptyMessageOfAChain)
{
    // Catches the outer exception, as the handler would, and returns its box text; the last return
    // marks a callable that threw nothing.
    auto textOf = [](auto raise) {
        try {
            raise();
        } catch (const soap::Exception& e) {
            return app::ErrorBoxText(e);
        }
        return std::string("<nothing thrown>");
    };
    // throw_with_nested has to run inside the catch block, because it stores the exception being
    // handled there. The inner "iç hata" wins over the outer "dış".
    EXPECT_EQ(textOf([] {
                  try {
                      throw soap::ESOAPHTTPException("iç hata", 12029);
                  } catch (...) {
                      std::throw_with_nested(soap::Exception("dış"));
                  }
              }),
              "iç hata.");
    // With an empty inner message the search falls back to the next one outwards, so "dış" is
    // shown.
    EXPECT_EQ(textOf([] {
                  try {
                      throw soap::Exception("");
                  } catch (...) {
                      std::throw_with_nested(soap::Exception("dış"));
                  }
              }),
              "dış.");
}

TEST(ApplicationErrorText, NamesClassModuleAndAddress)
{
    const std::string text = app::ApplicationErrorText("std::runtime_error", "TorvexaTest.exe", reinterpret_cast<void*>(0x4A3F10));
    // The address is padded with zeros to the full pointer width: 16 hex digits on 64-bit, 8 on
    // 32-bit.
    const std::string address = sizeof(void*) == 8 ? "00000000004A3F10" : "004A3F10";
    EXPECT_EQ(text, "Exception std::runtime_error in module TorvexaTest.exe at " + address + ".\r\n\r\n");
    // Percent signs in the names must come out unchanged, so the names may not be used as a format
    // string.
    EXPECT_THAT(app::ApplicationErrorText("a%pb", "m%s", nullptr), ::testing::StartsWith("Exception a%pb in module m%s at 0"));
}

TEST(ApplicationWideHandler, ReportsEachKindOfEscapingObjectAndLetsTheProgramGoOn)
{
    struct Case {
        const char* name;
        void (*raise)();
        bool boxShown;
        QString title;
        QMessageBox::Icon icon;
        // A regular expression that must match the whole text, so literal dots are escaped; the
        // address differs between runs and is matched by its digits only.
        std::string textPattern;
    } cases[] = {
        {"Exception: error box with the title", [] { throw soap::Exception("Unable to write to /x/a.ini"); }, true,
         app::ApplicationTitle(), QMessageBox::Critical, "Unable to write to /x/a\\.ini\\."},
        {"a descendant of Exception", [] { throw soap::ERemotableException("Sunucu hatası!", "Server"); }, true,
         app::ApplicationTitle(), QMessageBox::Critical, "Sunucu hatası!"},
        {"EAbort: nothing", [] { throw soap::EAbort(); }, false, {}, QMessageBox::NoIcon, ""},
        {"a standard exception", [] { throw std::runtime_error("x"); }, true, "Application Error",
         QMessageBox::Critical, "Exception std::runtime_error in module app_tests at [0-9A-F]+\\.\r\n\r\n"},
        {"any other object", [] { throw 42; }, true, "Application Error", QMessageBox::Critical,
         "Exception int in module app_tests at [0-9A-F]+\\.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalBoxes boxes;
        app::RunGuarded(c.raise);
        // A second guarded call shows that the first exception left the guard usable.
        bool ranAfter = false;
        app::RunGuarded([&] { ranAfter = true; });
        EXPECT_TRUE(ranAfter);
        // An assertion rather than an expectation, since front() below needs an element.
        ASSERT_EQ(boxes.Seen().size(), c.boxShown ? 1u : 0u);
        if (!c.boxShown)
            continue;
        const SeenBox& box = boxes.Seen().front();
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.buttons, QStringList{"TAMAM"});
        EXPECT_THAT(box.text.toStdString(), MatchesRegex(c.textPattern));
    }
}

TEST(ApplicationWideHandler, CatchesWhatEscapesAnyEventHandler)
{
    // Throws only for the User event; other events go to the base class as usual.
    class Throwing : public QObject {
    public:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw soap::Exception("Olay hatası");
            return QObject::event(e);
        }
    } receiver;
    ModalBoxes boxes;
    QEvent event(QEvent::User);
    // sendEvent delivers through the application object's notify(), so the exception has to be
    // caught there for the call to return true.
    EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &event));
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen().front().text, "Olay hatası.");
}

} // namespace
