// TorvexaTest: a desktop test client for the Torvexa SOAP service.
#include "app/Application.h"
#include "app/formMain.h"

int main(int argc, char* argv[])
{
    app::TApplication application(argc, argv);
    app::TfrmMain window;
    app::frmMain = &window;
    window.show();
    return application.exec();
}
