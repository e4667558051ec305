/*
 * Opens the main window on a settings file in a temporary directory, works its controls through
 * their own methods or through key events, and compares the fields, the console, the message boxes
 * and the bytes left on disk. GoogleTest builds a new fixture for each test, so no file passes
 * from one test to another, but the cases of a table inside one test share the directory and have
 * to reset it where that matters. The window reads the settings while it is constructed, so a file
 * must be stored before the window is opened. Likewise a ModalBoxes must exist before the step
 * whose message boxes it is to record.
 */
#include "app/formMain.h"

#include "ModalBoxes.h"
#include "app/ApplicationTitle.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// The exact bytes that a first start writes, with CR LF line ends. Tests also compare with it to
// show that an action left the file alone.
const QByteArray FirstStartFile = "[Ayarlar]\r\nServisAdres=https://localhost:8080\r\n";

class FormMainTest : public ::testing::Test {
protected:
    QString Dir() const { return FDir.path(); }
    // Native separators matter because the expected error texts contain this path literally.
    QString IniPath() const { return QDir::toNativeSeparators(FDir.filePath(QStringLiteral("TorvexaTest.ini"))); }

    // Replaces the whole file: WriteOnly truncates, and without the Text flag the CR LF pairs are
    // written unchanged. The destructor of the QFile closes it, so the bytes are on disk before a
    // window reads them. A failed ASSERT_TRUE leaves only this method; the calling test is marked
    // as failed but runs on.
    void Store(const QByteArray& bytes)
    {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray Load() const
    {
        QFile file(IniPath());
        // The marker keeps a file that is absent or cannot be opened distinct from one that is
        // empty, which would read as "".
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A window on the settings of the test's directory, as the program opens it.
    std::unique_ptr<app::TfrmMain> Open(const QString& dir = {})
    {
        return std::make_unique<app::TfrmMain>(dir.isEmpty() ? Dir() : dir);
    }

    // Shows the window and waits until it is the active one, false when that does not happen
    // within Qt's time limit. QApplication::focusWidget() is null without an active window, so
    // tests that send keys or look at the focus assert this first.
    static bool ShowActive(app::TfrmMain& window)
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Deletes the directory with its contents when the fixture is destroyed, which is after the
    // windows, being locals of the test bodies, are gone.
    QTemporaryDir FDir;
};

TEST_F(FormMainTest, FirstStartCreatesTheSettingsFileAndShowsTheDefaultAddress)
{
    // Recording starts before the window is opened because a failure to write the settings is
    // reported from within its construction.
    ModalBoxes boxes;
    const auto window = Open();
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(Load(), FirstStartFile);
    EXPECT_EQ(window->Edit1->text(), "https://localhost:8080");
    EXPECT_TRUE(window->KonsolSatirlari().isEmpty());
}

// Reading is tolerant (names in either case, quotes removed, a missing key replaced by the
// default) but must never write back what it made of the file. A key with an empty value is not a
// missing key: the field stays empty then.
TEST_F(FormMainTest, StartShowsTheStoredAddressAndNeverChangesTheFile)
{
    // Longer than what is taken from the file: of the 3000 characters stored the field shows the
    // first 2047, while the file keeps all 3000.
    const QString longValue(3000, u'a');
    struct Case {
        const char* name;
        QByteArray file;
        QString shown;
    } cases[] = {
        {"stored address", "[Ayarlar]\r\nServisAdres=http://10.0.0.5:81/x\r\n", "http://10.0.0.5:81/x"},
        {"key missing: default, not written back", "[Ayarlar]\r\nBaska=1\r\n", "https://localhost:8080"},
        {"empty value: empty field", "[Ayarlar]\r\nServisAdres=\r\n", ""},
        {"names in capitals", "[AYARLAR]\r\nSERVISADRES=http://h\r\n", "http://h"},
        {"names in small letters", "[ayarlar]\r\nservisadres=http://k\r\n", "http://k"},
        {"quoted value", "[Ayarlar]\r\nServisAdres=\"http://q\"\r\n", "http://q"},
        {"3000 characters", ("[Ayarlar]\r\nServisAdres=" + longValue + "\r\n").toUtf8(), longValue.left(2047)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.file);
        ModalBoxes boxes;
        const auto window = Open();
        EXPECT_TRUE(boxes.Seen().empty());
        EXPECT_EQ(window->Edit1->text(), c.shown);
        EXPECT_EQ(Load(), c.file);
    }
}

// Opening such an entry like a plain file could hang the start: /dev/zero never reaches an end,
// and opening a FIFO for reading blocks until a writer comes. The window must come up with the
// default address, without a message, and leave the entry what it was.
TEST_F(FormMainTest, AStartOnASettingsEntryThatIsNoFileShowsTheDefaultAndChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"a link to a device", [](const QString& p) { QFile::link("/dev/zero", p); }},
        {"a link loop", [](const QString& p) { QFile::link(p, p); }},
        {"a folder", [](const QString& p) { QDir().mkdir(p); }},
        {"a FIFO", [](const QString& p) { ::mkfifo(p.toLocal8Bit().constData(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the entry of the previous case. Two calls are needed because remove() does
        // not delete a folder and rmdir() deletes nothing else; the one that does not apply just
        // fails.
        QFile::remove(IniPath());
        QDir().rmdir(IniPath());
        c.make(IniPath());
        const QFileInfo before(IniPath());
        // exists() follows links and is false for the link loop, so isSymLink() has to vouch for
        // that case.
        ASSERT_TRUE(before.exists() || before.isSymLink());
        ModalBoxes boxes;
        const auto window = Open();
        EXPECT_TRUE(boxes.Seen().empty());
        EXPECT_EQ(window->Edit1->text(), "https://localhost:8080");
        const QFileInfo after(IniPath());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        // The System filter is what makes the listing include FIFOs and links that lead nowhere. A
        // list of exactly one name also shows that no second file was left beside the entry.
        EXPECT_EQ(QDir(Dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"TorvexaTest.ini"});
    }
}

// The folder "yok" is never created, so the settings file cannot be created in it. The failure is
// reported once and the window is still usable, but with an empty field rather than the default
// address.
TEST_F(FormMainTest, FirstStartThatCannotWriteReportsThePathAndOpensWithAnEmptyField)
{
    const QString dir = FDir.filePath("yok");
    const QString path = QDir::toNativeSeparators(dir + "/TorvexaTest.ini");
    ModalBoxes boxes;
    const auto window = Open(dir);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].title, app::ApplicationTitle());
    EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Seen()[0].text, "Unable to write to " + path + ".");
    EXPECT_EQ(boxes.Seen()[0].buttons, QStringList{"TAMAM"});
    EXPECT_EQ(window->Edit1->text(), "");
    EXPECT_TRUE(ShowActive(*window));
}

TEST_F(FormMainTest, SaveStoresTheFieldAsTypedAndConfirms)
{
    struct Case {
        const char* name;
        QString typed;
        QByteArray file;
        QString shownNextStart;
    } cases[] = {
        {"an address", "http://192.168.1.20:8080", "[Ayarlar]\r\nServisAdres=http://192.168.1.20:8080\r\n",
         "http://192.168.1.20:8080"},
        {"untrimmed", " http://h/ ", "[Ayarlar]\r\nServisAdres= http://h/ \r\n", "http://h/"},
        {"empty field: empty value", "", "[Ayarlar]\r\nServisAdres=\r\n", ""},
        {"Turkish text in UTF-8", "https://örnek.com.tr", "[Ayarlar]\r\nServisAdres=https://örnek.com.tr\r\n",
         "https://örnek.com.tr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes each case begin with a first start, so that the bytes compared below cannot stem
        // from the case before.
        QFile::remove(IniPath());
        ModalBoxes boxes;
        {
            // The block destroys this window before the file is checked, and the window opened at
            // the end of the case then plays the part of the next start.
            const auto window = Open();
            window->Edit1->setText(c.typed);
            window->BitBtn1->click();
        }
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].title, app::ApplicationTitle());
        EXPECT_EQ(boxes.Seen()[0].text, "Ayarlar kaydedildi.");
        EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(boxes.Seen()[0].buttons, QStringList{"TAMAM"});
        EXPECT_EQ(Load(), c.file);
        EXPECT_EQ(Open()->Edit1->text(), c.shownNextStart);
    }
}

// QLineEdit cuts its text at 32767 characters unless told otherwise, so this fails if the field
// loses its raised limit.
TEST_F(FormMainTest, AddressFieldKeepsAPastedTextOfAnyLengthWhole)
{
    QString text = QStringLiteral("http://h/");
    while (text.size() < 100000)
        text += QStringLiteral("ğ0123456789");
    // The loop overshoots: 9 characters plus 9091 pieces of 11 make 100010, and the cut leaves
    // exactly 100000, ending in "ğ".
    text.truncate(100000);
    const auto window = Open();
    QApplication::clipboard()->setText(text);
    window->Edit1->clear();
    window->Edit1->paste();
    EXPECT_EQ(window->Edit1->text().size(), 100000);
    EXPECT_EQ(window->Edit1->text(), text);
}

TEST_F(FormMainTest, APastedAddressIsKeptUpToItsFirstLineBreakAndSavedAsOneLine)
{
    struct Case {
        const char* name;
        QString field;
        int selectFrom; // the selection (or the cursor, when as long as 0) before Ctrl+V
        int selectLength;
        QString clipboard;
        QString kept;
        int cursor;
    } cases[] = {
        {"lines of a section of its own", "", 0, 0, "http://a:1\n[Ayarlar]\nServisAdres=http://evil.example:1",
         "http://a:1", 10},
        {"CR LF, as copied on Windows", "", 0, 0, "http://a:1\r\n", "http://a:1", 10},
        {"a lone CR", "", 0, 0, "http://a:1\rX=1", "http://a:1", 10},
        {"into the middle: the text behind the cursor stays", "http://h:1/", 7, 0, "x\ny", "http://xh:1/", 8},
        {"over a selection", "http://eski", 0, 11, "http://yeni\nx", "http://yeni", 11},
        {"a line break first: nothing is pasted", "http://h", 8, 0, "\nhttp://evil", "http://h", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = Open();
        ASSERT_TRUE(ShowActive(*window));
        // Needed in each case: the window opens with the address that the previous case saved.
        window->Edit1->setText(c.field);
        window->Edit1->setSelection(c.selectFrom, c.selectLength);
        QApplication::clipboard()->setText(c.clipboard);
        // Pastes by the key, so that the handling of the shortcut is covered too and not just the
        // paste() slot.
        QTest::keyClick(window->Edit1, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(window->Edit1->text(), c.kept);
        EXPECT_EQ(window->Edit1->cursorPosition(), c.cursor);

        ModalBoxes boxes;
        window->BitBtn1->click();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, "Ayarlar kaydedildi.");
        EXPECT_EQ(Load(), "[Ayarlar]\r\nServisAdres=" + c.kept.toUtf8() + "\r\n");
    }
}

// Saving checks for line breaks itself and does not rely on the field. It refuses before the file
// is touched, so the bytes of the first start must still be there.
TEST_F(FormMainTest, SaveOfAnAddressWithALineBreakShowsTheErrorAndLeavesTheFile)
{
    const auto window = Open();
    // As any way around the field's own rule would.
    window->Edit1->setValidator(nullptr);
    window->Edit1->setText("http://a:1\n[Ayarlar]\nServisAdres=http://evil.example:1");
    ModalBoxes boxes;
    window->BitBtn1->click();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].title, app::ApplicationTitle());
    EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Seen()[0].text, "Unable to write to " + IniPath() +
                                        ": a line break (CR or LF) cannot be part of a section name, key or value.");
    EXPECT_EQ(Load(), FirstStartFile);
}

TEST_F(FormMainTest, SaveThatCannotWriteShowsTheErrorInsteadOfTheConfirmation)
{
    const auto window = Open();
    // The window has already read its settings here; a folder put in the place of the file makes
    // only the later write fail.
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath()));
    window->Edit1->setText("http://yeni");
    ModalBoxes boxes;
    window->BitBtn1->click();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].title, app::ApplicationTitle());
    EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Seen()[0].text, "Unable to write to " + IniPath() + ".");
    // The folder is still there, so the second click has to fail in the same way and add a second
    // box.
    window->BitBtn1->click();
    EXPECT_EQ(boxes.Seen().size(), 2u) << "the window goes on working";
}

// The positions are relative to the parent: BitBtn1 at x = 455 in GroupBox1, which itself starts
// at 8, stands at 463 in the window. Moving a control to another parent therefore changes its
// numbers even if it looks the same on the screen.
TEST_F(FormMainTest, ControlsSitAtTheirPlacesWithTheirCaptions)
{
    const auto window = Open();
    // QFontInfo names the font actually in use, not the one asked for, so this is false where
    // Tahoma is not installed.
    const bool tahoma = QFontInfo(window->font()).family() == "Tahoma";
    struct Case {
        const char* name;
        const char* parent;
        QRect geometry;
        QString caption;
    } cases[] = {
        {"GroupBox1", "frmMain", {8, 8, 553, 297}, " Servis Test "},
        {"Label1", "GroupBox1", {16, 24, 62, 13}, "Servis Adresi"},
        {"Edit1", "GroupBox1", {16, 43, 433, 21}, "https://localhost:8080"},
        {"BitBtn1", "GroupBox1", {455, 41, 82, 25}, "Adres Kaydet"},
        {"Panel1", "GroupBox1", {16, 80, 521, 169}, ""},
        {"Panel2", "Panel1", {1, 1, 519, 17}, "Konsol"},
        {"Memo1", "Panel1", {1, 18, 519, 150}, ""},
        {"BitBtn2", "GroupBox1", {16, 256, 129, 33}, "Servis Test"},
        {"Button1", "GroupBox1", {506, 254, 30, 25}, "C"},
        {"BitBtn3", "frmMain", {480, 311, 83, 25}, "&Kapat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* control = window->findChild<QWidget*>(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), c.parent);
        QRect geometry = control->geometry();
        // A stand-in for Tahoma may be wider: the label then grows to its caption.
        if (!tahoma && control == window->Label1 && geometry.width() > 62)
            geometry.setWidth(62);
        // Only extra width of Label1 under a substitute font has been forgiven by now; a label
        // that is too narrow or displaced still fails.
        EXPECT_EQ(geometry, c.geometry);
        // Stays empty for a control that is none of the classes tried below.
        QString caption;
        if (auto* group = qobject_cast<QGroupBox*>(control))
            caption = group->title();
        else if (auto* label = qobject_cast<QLabel*>(control))
            caption = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            caption = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            caption = button->text();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            caption = memo->toPlainText();
        EXPECT_EQ(caption, c.caption);
    }
    // Complements the tolerance above: whatever the font, the label must be wide enough for its
    // caption.
    EXPECT_GE(window->Label1->width(), window->Label1->fontMetrics().horizontalAdvance("Servis Adresi"));
}

TEST_F(FormMainTest, WindowHasItsCaptionSizeColoursFontAndPictures)
{
    const auto window = Open();
    EXPECT_EQ(window->windowTitle(), "Torvexa Test");
    EXPECT_EQ(window->size(), QSize(571, 339));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = window->frameGeometry().size();
    // Centred by the outer size, frame included, because pos() is the corner of the frame. On a
    // screen of 1920 x 1080 and without a frame, 571 x 339 gives (674, 370), the halves rounded
    // down.
    EXPECT_EQ(window->pos(), QPoint(screen.left() + (screen.width() - outer.width()) / 2,
                                    screen.top() + (screen.height() - outer.height()) / 2));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinMaxButtonsHint);

    EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
    EXPECT_EQ(window->Panel2->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
    const QFontInfo font(window->font());
    EXPECT_TRUE(font.family() == "Tahoma" || font.family() == "DejaVu Sans") << font.family().toStdString();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    // Direct children only.
    for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_EQ(control->font(), window->font()) << control->objectName().toStdString();

    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(window->BitBtn1->icon().isNull());
    EXPECT_FALSE(window->BitBtn3->icon().isNull());
    const QIcon glyph = window->BitBtn2->icon();
    EXPECT_EQ(window->BitBtn2->iconSize(), QSize(18, 18));
    const QImage normal = glyph.pixmap(QSize(18, 18), QIcon::Normal).toImage();
    const QImage disabled = glyph.pixmap(QSize(18, 18), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.size(), QSize(18, 18));
    EXPECT_EQ(disabled.size(), QSize(18, 18));
    // The disabled button needs a picture that can be told from the normal one.
    EXPECT_NE(normal, disabled);
    // This is what lets Enter in the address field run the test;
    // KeysRunTheDefaultCancelAndFocusedButtons relies on it.
    EXPECT_TRUE(window->BitBtn2->isDefault());
}

TEST_F(FormMainTest, ConsoleIsAReadOnlyInfoColouredListOutsideTheTabOrder)
{
    const auto window = Open();
    QPlainTextEdit* memo = window->Memo1;
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // ClickFocus takes the focus by mouse but not by Tab, so neither the console nor Button1
    // appears in the Tab order tested further down.
    EXPECT_EQ(memo->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(memo->palette().color(QPalette::Base), memo->palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(window->Button1->focusPolicy(), Qt::ClickFocus);
}

TEST_F(FormMainTest, ConsoleAppendsLinesAndClears)
{
    const auto window = Open();
    // Clearing an empty console must do no harm and leave no empty line behind.
    window->Button1->click();
    EXPECT_TRUE(window->KonsolSatirlari().isEmpty());
    window->KonsolaEkle(QStringLiteral("Test metodu çağrılıyor."));
    window->KonsolaEkle(std::string_view("İŞLEM Sonuç: 00- Başarılı"));
    // CR LF counts as one line break, so this call adds two lines and no empty one between them.
    window->KonsolaEkle(QStringLiteral("iki\r\nsatır"));
    EXPECT_EQ(window->KonsolSatirlari(),
              QStringList({"Test metodu çağrılıyor.", "İŞLEM Sonuç: 00- Başarılı", "iki", "satır"}));
    // The text ends with a line break after the last line; KonsolSatirlari() does not report the
    // empty rest behind it as a line.
    EXPECT_TRUE(window->Memo1->toPlainText().endsWith(u'\n'));
    EXPECT_TRUE(window->Memo1->textCursor().atEnd());
    window->Button1->click();
    EXPECT_TRUE(window->KonsolSatirlari().isEmpty());
    window->KonsolaEkle(QStringLiteral("yine"));
    EXPECT_EQ(window->KonsolSatirlari(), QStringList{"yine"});
}

// What calls append is kept within the console's limit: the oldest lines
// give way, and the first line says so.
TEST_F(FormMainTest, ConsoleKeepsItsNewestLinesWithinItsLimitAndSaysSo)
{
    const auto window = Open();
    window->Memo1->SetCharacterLimit(1000);
    QStringList appended;
    for (int i = 0; i < 100; ++i) {
        // A number padded to 3, a blank and 40 letters make 44 characters, 45 with the line break,
        // so the 100 lines need 4500 and far exceed the limit of 1000.
        appended << QStringLiteral("%1 ").arg(i, 3) + QString(40, u'ç');
        window->KonsolaEkle(appended.back());
    }
    const QStringList lines = window->KonsolSatirlari();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.front(), QStringLiteral("[earlier lines removed at the console's limit of 1000 characters]"));
    const QStringList kept = lines.mid(1);
    // The lines kept must be the newest ones, whole and without a gap.
    EXPECT_EQ(kept, appended.mid(appended.size() - kept.size()));
    // The notice takes 66 characters with its line break, which leaves room for at most 20 lines
    // of 45. The lower bound of 10 allows more to be removed at a time than strictly necessary.
    EXPECT_GE(kept.size(), 10);
    // characterCount() includes the line breaks, and the notice counts towards the limit as well.
    EXPECT_LE(window->Memo1->document()->characterCount(), 1000);
    EXPECT_TRUE(window->Memo1->textCursor().atEnd());
    window->Button1->click();
    window->KonsolaEkle(QStringLiteral("yine"));
    // Clearing also removes the notice about earlier lines.
    EXPECT_EQ(window->KonsolSatirlari(), QStringList{"yine"});
}

// A copy is plain text only: the HTML and Markdown forms Qt would make of
// the selection take seconds for a console of long lines.
TEST_F(FormMainTest, ConsoleCopiesPlainTextOnly)
{
    const auto window = Open();
    window->KonsolaEkle(QStringLiteral("Test metodu çağrılıyor."));
    // Markup in a line is ordinary text and must be copied character by character.
    window->KonsolaEkle(QStringLiteral("HATA: <b>kalın</b>"));
    window->Memo1->selectAll();
    window->Memo1->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->formats(), QStringList{"text/plain"});
    EXPECT_EQ(copied->text(), QStringLiteral("Test metodu çağrılıyor.\nHATA: <b>kalın</b>\n"));
}

TEST_F(FormMainTest, MaximisingMovesNothing)
{
    const auto window = Open();
    ASSERT_TRUE(ShowActive(*window));
    std::map<QString, QRect> before;
    // Widgets without an object name are left out, because the comparison below finds each control
    // again by its name.
    for (QWidget* control : window->findChildren<QWidget*>())
        if (!control->objectName().isEmpty())
            before[control->objectName()] = control->geometry();
    window->showMaximized();
    // The window system may carry out the change later, so the state is awaited before positions
    // are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }));
    for (const auto& [name, geometry] : before)
        EXPECT_EQ(window->findChild<QWidget*>(name)->geometry(), geometry) << name.toStdString();
}

// The forward loop ends where it began, in the address field, and so proves that the order is
// closed. The backward loop starts from there and passes the buttons in reverse.
TEST_F(FormMainTest, TabGoesFromTheAddressThroughTheThreeButtonsAndBack)
{
    const auto window = Open();
    ASSERT_TRUE(ShowActive(*window));
    EXPECT_EQ(QApplication::focusWidget(), window->Edit1);
    for (QWidget* next : {static_cast<QWidget*>(window->BitBtn1), static_cast<QWidget*>(window->BitBtn2),
                          static_cast<QWidget*>(window->BitBtn3), static_cast<QWidget*>(window->Edit1)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    for (QWidget* next : {static_cast<QWidget*>(window->BitBtn3), static_cast<QWidget*>(window->BitBtn2)}) {
        // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so both are sent.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

// Each case sends one key to one focused control and then checks all the possible effects, so that
// a key doing something in addition to its expected effect fails too.
TEST_F(FormMainTest, KeysRunTheDefaultCancelAndFocusedButtons)
{
    enum class Effect { ServisTest, Save, Clear, Close, Nothing };
    struct Case {
        const char* name;
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Effect effect;
    } cases[] = {
        {"Enter in the address runs the test", "Edit1", Qt::Key_Return, Qt::NoModifier, Effect::ServisTest},
        {"keypad Enter in the address runs the test", "Edit1", Qt::Key_Enter, Qt::KeypadModifier, Effect::ServisTest},
        {"Ctrl+Enter does nothing", "Edit1", Qt::Key_Return, Qt::ControlModifier, Effect::Nothing},
        {"Enter on Adres Kaydet saves", "BitBtn1", Qt::Key_Return, Qt::NoModifier, Effect::Save},
        {"Enter on Servis Test runs the test", "BitBtn2", Qt::Key_Return, Qt::NoModifier, Effect::ServisTest},
        {"Enter on Kapat closes", "BitBtn3", Qt::Key_Return, Qt::NoModifier, Effect::Close},
        {"Enter on C clears", "Button1", Qt::Key_Return, Qt::NoModifier, Effect::Clear},
        {"Enter in the console does nothing", "Memo1", Qt::Key_Return, Qt::NoModifier, Effect::Nothing},
        {"Esc in the address closes", "Edit1", Qt::Key_Escape, Qt::NoModifier, Effect::Close},
        {"Esc on a button closes", "BitBtn1", Qt::Key_Escape, Qt::NoModifier, Effect::Close},
        {"Shift+Esc does nothing", "Edit1", Qt::Key_Escape, Qt::ShiftModifier, Effect::Nothing},
        {"Esc in the console does nothing", "Memo1", Qt::Key_Escape, Qt::NoModifier, Effect::Nothing},
        {"Alt+K in the address closes", "Edit1", Qt::Key_K, Qt::AltModifier, Effect::Close},
        {"Alt+K in the console closes", "Memo1", Qt::Key_K, Qt::AltModifier, Effect::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(FirstStartFile);
        ModalBoxes boxes;
        const auto window = Open();
        // Differs from the stored address, so that a save shows in the file and its absence does
        // too.
        window->Edit1->setText("http://127.0.0.1:9");
        // Gives the console a line to lose: it may be empty afterwards only if the key cleared it.
        window->KonsolaEkle(QStringLiteral("satır"));
        QSignalSpy servisTest(window->BitBtn2, &QPushButton::clicked);
        ASSERT_TRUE(ShowActive(*window));
        auto* focus = window->findChild<QWidget*>(c.focus);
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);

        QTest::keyClick(focus, c.key, c.modifiers);
        if (c.effect == Effect::Close) {
            // A button clicked by its mnemonic, such as Alt+K, is first shown pressed and released
            // a moment later, so the window may still be visible when keyClick() returns.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
        }
        // Delivers what is still queued before the checks, most of which are that something did
        // not happen.
        QCoreApplication::processEvents();

        EXPECT_EQ(servisTest.count(), c.effect == Effect::ServisTest ? 1 : 0);
        EXPECT_EQ(boxes.Seen().size(), c.effect == Effect::Save ? 1u : 0u);
        EXPECT_EQ(Load(), c.effect == Effect::Save ? QByteArray("[Ayarlar]\r\nServisAdres=http://127.0.0.1:9\r\n")
                                                   : FirstStartFile);
        EXPECT_EQ(window->KonsolSatirlari().isEmpty(), c.effect == Effect::Clear);
        EXPECT_EQ(window->isVisible(), c.effect != Effect::Close);
    }
}

TEST_F(FormMainTest, KapatClosesWithoutSavingTheAddress)
{
    const auto window = Open();
    ASSERT_TRUE(ShowActive(*window));
    window->Edit1->setText("http://unsaved");
    ModalBoxes boxes;
    // Unlike the mnemonic, click() acts at once, so no wait is needed. Closing only hides the
    // window; the test still owns it and may go on asking it.
    window->BitBtn3->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(Load(), FirstStartFile);
}

} // namespace
