// Turkish texts for the toolkit's own standard buttons (the OK of an error
// box and the like), taken from the captions table of the message boxes.
#pragma once

#include <QTranslator>

namespace app {

// A translator that gives the toolkit's standard dialog buttons their
// Turkish captions; install it on the application object. Texts it does not
// know stay as they are.
class TStandardButtonTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // The Turkish caption for a standard button text of the toolkit's theme;
    // an empty string (keep the original) for every other text.
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    // Never empty, so the application keeps it installed.
    bool isEmpty() const override;
};

} // namespace app
