// The main window: service address, settings, the service test, the console.
#pragma once

#include "app/ConsoleMemo.h"
#include "client/IniFile.h"
#include "client/SettingsLocation.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <memory>
#include <string_view>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class TServiceTestRun;

// The program's one window. Controls keep their designer names (and object
// names); positions and sizes are at 96 DPI.
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    // Builds the window with every control, centred on the screen, then runs
    // FormCreate. The settings file lives in `programDir` (the executable's
    // directory when empty), or in the user's configuration folder when that
    // folder refuses writes and holds none (client::SettingsFile). An error of FormCreate is reported by the
    // application-wide handler; the window is built all the same.
    explicit TfrmMain(QString programDir = {}, QWidget* parent = nullptr);
    // Ends a running service test call at once and waits for its thread.
    ~TfrmMain() override;

    // Frame " Servis Test " around the address row, the console and the test row.
    QGroupBox* GroupBox1;
    // Caption "Servis Adresi" above the address field.
    QLabel* Label1;
    // The service address, free text of one line as typed: a text with a
    // line break (pasted or set) is kept up to its first line break.
    QLineEdit* Edit1;
    // "Adres Kaydet": runs BitBtn1Click.
    QPushButton* BitBtn1;
    // Sunken frame around the console.
    QFrame* Panel1;
    // Header strip "Konsol" above the console.
    QLabel* Panel2;
    // The console: read-only lines, appended to by KonsolaEkle.
    TConsoleMemo* Memo1;
    // "Servis Test", the default button: runs BitBtn2Click.
    QPushButton* BitBtn2;
    // "&Kapat", the cancel button: runs BitBtn3Click.
    QPushButton* BitBtn3;
    // "C": runs Button1Click.
    QPushButton* Button1;

    // Reads the service address from the settings file into Edit1; on the
    // first start writes the file with the default address first. Raises
    // soap::Exception "Unable to write to <path>" when that write fails (Edit1
    // then stays as it was).
    void AyarOku();
    // Stores the text of Edit1, as typed, in the settings file. Raises
    // soap::Exception "Unable to write to <path>" when the file cannot be written.
    void AyarYaz();

    // Creation handler: reads the settings.
    void FormCreate(QObject* Sender);
    // "Adres Kaydet": saves the address and confirms with "Ayarlar kaydedildi.".
    void BitBtn1Click(QObject* Sender);
    // "Servis Test": starts the service test on a thread of its own and
    // returns; the console lines follow as the call goes on. While it runs,
    // Servis Test is disabled and the cursor shows work; nothing happens
    // when a call is running already.
    void BitBtn2Click(QObject* Sender);
    // "&Kapat": closes the window (ending a running call at once).
    void BitBtn3Click(QObject* Sender);
    // "C": empties the console.
    void Button1Click(QObject* Sender);

    // Appends `satir` to the console as its new last line (line breaks in it
    // start further lines) and puts the caret behind it.
    void KonsolaEkle(const QString& satir);
    // The same for a UTF-8 text.
    void KonsolaEkle(std::string_view satir);
    // Empties the console.
    void KonsoluTemizle();
    // The console's lines, without their line breaks; empty for an empty console.
    QStringList KonsolSatirlari() const;
    // Whether a service test call is running (from Servis Test to its end
    // or to the window's close).
    bool TestSuruyor() const;

signals:
    // A service test has ended (any outcome) and the window is as between
    // calls again; not emitted for a call ended by closing the window.
    void ServisTestBitti();

protected:
    // Ends a running service test call at once (and closes its credential
    // prompt, should it be open); the window then closes.
    void closeEvent(QCloseEvent* event) override;
    // Enter runs the default button (or the focused button), Esc the cancel button.
    void keyPressEvent(QKeyEvent* event) override;
    // Keeps Enter and Esc inside the console.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PencereyiKur();
    void KontrolleriOlustur();
    void KomutlariBagla();
    void EkranaOrtala();
    client::TSettingsFile AyarDosyasi() const;
    void TestBitti(std::exception_ptr hata);
    void TestiBirak();

    QString FProgramDir;
    // The running service test, or one stopped by a close whose thread may
    // still be ending.
    std::unique_ptr<TServiceTestRun> FTest;
    // Servis Test had the focus when the running call started.
    bool FOdakTestteydi = false;
    std::unique_ptr<client::TIniFile> IniFile;
    QString IniFileName;
};

// The main window of the running program; null while there is none.
extern TfrmMain* frmMain;

} // namespace app
