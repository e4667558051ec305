/*
 * Builds the main window and turns its buttons into commands that store the service address, run
 * the service test and show its output. The constructor creates the controls before anything
 * connects to or fills them, then loads the address through FormCreate. A test runs on its own
 * thread, one at a time; its lines and its end come back through the window's event queue to
 * KonsolaEkle and TestBitti. BitBtn2Click sets the busy cursor, the disabled button and the parked
 * focus, and TestiBirak undoes them once, whether the run ends, the window closes or it is
 * destroyed.
 */
#include "app/formMain.h"

#include "app/ApplicationErrors.h"
#include "app/ConsoleMemo.h"
#include "app/FirstLineValidator.h"
#include "app/MessageDlg.h"
#include "app/Pictures.h"
#include "app/ServiceTestRun.h"
#include "client/Settings.h"
#include "client/SettingsLocation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace app {

TfrmMain* frmMain = nullptr;

namespace {

const QString SavedText = QStringLiteral("Ayarlar kaydedildi.");

// Drops the settings object at the end of an operation, also when a write fails.
class ReleaseAtEnd {
public:
    // Refers to the owning pointer, not to the object, so the pointer must outlive the guard. It
    // is null again on leaving the scope, by return or by exception.
    explicit ReleaseAtEnd(std::unique_ptr<client::TIniFile>& object) : FObject(object) {}
    ~ReleaseAtEnd() { FObject.reset(); }
    ReleaseAtEnd(const ReleaseAtEnd&) = delete;
    ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;

private:
    std::unique_ptr<client::TIniFile>& FObject;
};

template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QFont WindowFont()
{
    // Tahoma 8 where it is installed; elsewhere a sans-serif of the same height.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // Eight points at 96 dots per inch are 8 * 96 / 72 = 10.67, so 11 pixels. A size in pixels
    // keeps the text in step with the fixed pixel geometry of the controls.
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

void FillWith(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
    // Without this a child such as a label does not paint its background, and the new colour would
    // not show.
    widget->setAutoFillBackground(true);
}

bool IsEnterOrEscape(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

} // namespace

// The order matters: the commands need the controls, and FormCreate writes into Edit1. FormCreate
// runs guarded, so a failure to read or create the settings is reported and the window still comes
// up.
TfrmMain::TfrmMain(QString programDir, QWidget* parent)
    : QWidget(parent), FProgramDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
{
    PencereyiKur();
    KontrolleriOlustur();
    KomutlariBagla();
    EkranaOrtala();
    RunGuarded([this] { FormCreate(this); });
}

TfrmMain::~TfrmMain()
{
    // The override cursor belongs to the whole application and would outlast the window. After a
    // close has stopped the run this is false, so the cursor is not restored twice.
    if (TestSuruyor()) {
        FTest->Stop();
        TestiBirak();
    }
    // Joins the run's thread while the window, to which the run posts its reports, still exists.
    FTest.reset();
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::PencereyiKur()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Torvexa Test"));
    setWindowIcon(WindowIcon());
    resize(571, 339);
    setFont(WindowFont());
    FillWith(this, QPalette::Window, palette().color(QPalette::Button));
}

void TfrmMain::KontrolleriOlustur()
{
    GroupBox1 = Place(new QGroupBox(QStringLiteral(" Servis Test "), this), "GroupBox1", 8, 8, 553, 297);

    Label1 = Place(new QLabel(QStringLiteral("Servis Adresi"), GroupBox1), "Label1", 16, 24, 62, 13);
    // The label sizes itself to its caption, as it does with Tahoma; a wider
    // stand-in font must not cut the caption off.
    Label1->resize(std::max(62, Label1->sizeHint().width()), 13);

    Edit1 = Place(new QLineEdit(GroupBox1), "Edit1", 16, 43, 433, 21);
    // QLineEdit otherwise stops at 32767 characters.
    Edit1->setMaxLength(std::numeric_limits<int>::max()); // no cap on the address
    Edit1->setValidator(new TFirstLineValidator(Edit1));

    BitBtn1 = Place(new QPushButton(QStringLiteral("Adres Kaydet"), GroupBox1), "BitBtn1", 455, 41, 82, 25);

    Panel1 = Place(new QFrame(GroupBox1), "Panel1", 16, 80, 521, 169);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);

    Panel2 = Place(new QLabel(QStringLiteral("Konsol"), Panel1), "Panel2", 1, 1, 519, 17);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    Panel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FillWith(Panel2, QPalette::Window, palette().color(QPalette::Button));

    // Fills Panel1 inside its one-pixel frame: 1 + 17 (caption) + 150 + 1 = 169 high and 1 + 519 +
    // 1 = 521 wide. A change to one of these sizes needs the others to follow.
    Memo1 = Place(new TConsoleMemo(Panel1), "Memo1", 1, 18, 519, 150);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::ToolTipBase));
    Memo1->setPalette(memo);
    Memo1->installEventFilter(this);

    BitBtn2 = Place(new QPushButton(GroupBox1), "BitBtn2", 16, 256, 129, 33);
    BitBtn2->setText(QStringLiteral("Servis Test"));
    // The second of the two images is the disabled picture, which shows while a test runs.
    BitBtn2->setIcon(GlyphIcon(ServisTestGlyphs(), 2));
    BitBtn2->setIconSize(QSize(18, 18));
    // In a plain QWidget this affects only the look; keyPressEvent is what makes Enter press the
    // button.
    BitBtn2->setDefault(true);

    Button1 = Place(new QPushButton(QStringLiteral("C"), GroupBox1), "Button1", 506, 254, 30, 25);
    Button1->setFocusPolicy(Qt::ClickFocus);

    BitBtn3 = Place(new QPushButton(QStringLiteral("&Kapat"), this), "BitBtn3", 480, 311, 83, 25);
    BitBtn3->setIcon(CancelGlyph(*style()));
    BitBtn3->setIconSize(QSize(16, 16));

    // The window decides what Enter does, not the focused button.
    for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn3, Button1})
        button->setAutoDefault(false);

    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    Edit1->setFocus();
}

void TfrmMain::KomutlariBagla()
{
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { BitBtn1Click(BitBtn1); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { BitBtn2Click(BitBtn2); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RunGuarded([this] { BitBtn3Click(BitBtn3); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(Button1); }); });
}

void TfrmMain::EkranaOrtala()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QRect desktop = screen->virtualGeometry();
    const QSize outer = frameGeometry().size();
    // On a 1920x1080 screen at the origin, a 571x339 window goes to (674, 370). The lower bounds
    // keep the top left corner on the desktop when the window is larger than the screen.
    move(std::max(desktop.left(), area.left() + (area.width() - outer.width()) / 2),
         std::max(desktop.top(), area.top() + (area.height() - outer.height()) / 2));
}

client::TSettingsFile TfrmMain::AyarDosyasi() const
{
    return client::SettingsFile(std::filesystem::path(QDir::toNativeSeparators(FProgramDir).toStdString()));
}

void TfrmMain::AyarOku()
{
    const client::TSettingsFile settings = AyarDosyasi();
    IniFileName = QString::fromStdString(settings.Path.string());
    IniFile = std::make_unique<client::TIniFile>(settings.Path.string());
    const ReleaseAtEnd release(IniFile);
    // Only a missing file gets the default address. If writing it throws, the text below is not
    // set and the address field stays empty.
    if (!IniFile->Exists()) {
        client::MakeSettingsFolder(settings);
        IniFile->WriteString(client::SettingsSection, client::AddressKey, client::DefaultServiceAddress);
        IniFile->UpdateFile();
    }
    Edit1->setText(QString::fromStdString(
        IniFile->ReadString(client::SettingsSection, client::AddressKey, client::DefaultServiceAddress)));
}

void TfrmMain::AyarYaz()
{
    const client::TSettingsFile settings = AyarDosyasi();
    IniFileName = QString::fromStdString(settings.Path.string());
    IniFile = std::make_unique<client::TIniFile>(settings.Path.string());
    const ReleaseAtEnd release(IniFile);
    client::MakeSettingsFolder(settings);
    IniFile->WriteString(client::SettingsSection, client::AddressKey, Edit1->text().toStdString());
    IniFile->UpdateFile();
}

void TfrmMain::FormCreate(QObject*)
{
    AyarOku();
}

void TfrmMain::BitBtn1Click(QObject*)
{
    // An exception here skips the confirmation, so the user sees the error box instead.
    AyarYaz();
    MessageDlg(SavedText, TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK});
}

void TfrmMain::BitBtn2Click(QObject*)
{
    if (TestSuruyor())
        return;
    // A run stopped by a close has ended, or ends now.
    FTest.reset();
    // Tests the address as typed, saved or not. If no thread can be started, this throws before
    // the cursor and button change, so nothing has to be undone. The reports are queued, so even a
    // run that ends at once cannot reach TestBitti before this method has finished.
    FTest = std::make_unique<TServiceTestRun>(
        this, Edit1->text().toStdString(),
        TServiceTestRun::TReports{[this](const std::string& satir) { KonsolaEkle(satir); },
                                  [this](std::exception_ptr hata) { TestBitti(std::move(hata)); }});
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Disabled, the button would hand its focus on to Kapat, where Enter
    // closes the window; the window itself keeps it meanwhile, where Enter
    // runs the disabled default button, which does nothing.
    FOdakTestteydi = focusWidget() == BitBtn2;
    if (FOdakTestteydi)
        setFocus(Qt::OtherFocusReason);
    BitBtn2->setEnabled(false);
}

bool TfrmMain::TestSuruyor() const
{
    // A stopped run counts as over although FTest still holds it and its thread may not have
    // finished.
    return FTest && !FTest->Stopped();
}

void TfrmMain::TestBitti(std::exception_ptr hata)
{
    // Cursor and button come back first, because HandleException may keep an error box open. FTest
    // is released before it too, so a close meanwhile finds no run to undo. The wait for the
    // thread is short, as posting this report was its last step. A stopped run never gets here, so
    // ServisTestBitti is not emitted for it.
    TestiBirak();
    FTest.reset();
    HandleException(hata);
    emit ServisTestBitti();
}

void TfrmMain::TestiBirak()
{
    // Takes one entry off the application's cursor stack, so it must run exactly once for each
    // setOverrideCursor in BitBtn2Click.
    QApplication::restoreOverrideCursor();
    // Comes before the focus is given back, since a disabled button cannot take it.
    BitBtn2->setEnabled(true);
    // Unless the user has put the focus elsewhere meanwhile.
    if (FOdakTestteydi && focusWidget() == this)
        BitBtn2->setFocus(Qt::OtherFocusReason);
    FOdakTestteydi = false;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (TestSuruyor()) {
        // Does not wait for the thread, so the window closes at once; FTest stays set until the
        // next test or the destructor joins it.
        FTest->Stop();
        TestiBirak();
        // The credential prompt of the call, should it be open, goes with it.
        if (auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            prompt->reject();
    }
    QWidget::closeEvent(event);
}

void TfrmMain::BitBtn3Click(QObject*)
{
    close();
}

void TfrmMain::Button1Click(QObject*)
{
    KonsoluTemizle();
}

void TfrmMain::KonsolaEkle(const QString& satir)
{
    QString text = satir;
    // Pairs go first: "a\r\nb\rc" becomes three lines, whereas replacing single CRs first would
    // make two breaks of the pair.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    Memo1->AppendLine(text);
}

void TfrmMain::KonsolaEkle(std::string_view satir)
{
    KonsolaEkle(QString::fromUtf8(satir.data(), static_cast<qsizetype>(satir.size())));
}

void TfrmMain::KonsoluTemizle()
{
    Memo1->clear();
}

QStringList TfrmMain::KonsolSatirlari() const
{
    QStringList lines = Memo1->toPlainText().split(u'\n');
    // Each appended line ends in a break, so "a\nb\n" splits into "a", "b" and an empty piece that
    // is no line. An empty console splits into one empty piece and so gives an empty list. A blank
    // line appended last is kept.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    // Enter on the keypad carries the keypad modifier and must count as a plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A focused button is pressed itself; from anywhere else Enter starts the test. While
            // one runs, BitBtn2 is disabled and the click does nothing.
            auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
            (focused ? focused : BitBtn2)->click();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            BitBtn3->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps Enter and Escape typed in the console from climbing to keyPressEvent, where they would
    // start a test or close the window. Both steps are needed: Qt offers a key event to the parent
    // unless it is handled and accepted.
    if (watched == Memo1 && event->type() == QEvent::KeyPress && IsEnterOrEscape(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app
