/*
 * Keeps the button texts installed for as long as the application object lives, and turns an
 * exception that escapes event delivery into a report, so the event loop goes on.
 */
#include "app/Application.h"

#include "app/ApplicationErrors.h"

namespace app {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installTranslator(&FButtonTexts);
}

TApplication::~TApplication()
{
    removeTranslator(&FButtonTexts);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}

} // namespace app
