// The application object of the window program.
#pragma once

#include "app/StandardButtonTexts.h"

#include <QApplication>

namespace app {

// The application: the toolkit's application object with the Turkish texts
// of the standard buttons installed, and the application-wide handler behind
// the handling of every event.
class TApplication : public QApplication {
public:
    // Starts the application on the command line the program was given
    // (which it does not read itself).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Delivers `event` to `receiver`; an exception that escapes its handling
    // is reported by the application-wide handler and the event counts as handled.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TStandardButtonTexts FButtonTexts;
};

} // namespace app
