// TorvexaTest: a desktop test client for the Torvexa SOAP service.
#include "app/Application.h"
#include "app/CredentialDialog.h"
#include "app/formMain.h"
#include "binding/Registrations.h"
#include "soap/base/Platform.h"

#include <QIcon>

int main(int argc, char* argv[])
{
    soap::platform::HoldClosedStandardStreams();
    ITorvexa1::InitITorvexa1();
    soap::SetCredentialPrompt(&app::AskCredentials);
    app::TApplication application(argc, argv);
    // The icon of the menu entry, from the icon theme where the package puts
    // it (none when run from a build folder); the desktop file name ties the
    // window to that entry where the window system asks for it.
    QGuiApplication::setDesktopFileName(QStringLiteral("torvexatest"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("torvexatest")));
    app::TfrmMain window;
    app::frmMain = &window;
    window.show();
    return application.exec();
}
