// TorvexaTest: a desktop test client for the Torvexa SOAP service.
#include "app/Application.h"
#include "app/CredentialDialog.h"
#include "app/formMain.h"
#include "binding/Registrations.h"

int main(int argc, char* argv[])
{
    ITorvexa1::InitITorvexa1();
    soap::SetCredentialPrompt(&app::AskCredentials);
    app::TApplication application(argc, argv);
    app::TfrmMain window;
    app::frmMain = &window;
    window.show();
    return application.exec();
}
