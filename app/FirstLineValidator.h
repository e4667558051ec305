// The one-line rule of the address field: a text with a line break in it
// (pasted, or set) is kept up to its first line break, as one-line edit
// fields commonly do, so that a line break never reaches the settings file.
#pragma once

#include <QValidator>

namespace app {

class TFirstLineValidator : public QValidator {
public:
    explicit TFirstLineValidator(QObject* parent = nullptr);

    // Cuts what was inserted before the cursor `pos` at its first CR or LF
    // and keeps the text behind the cursor (the field held no line break
    // before); the cursor goes to the cut. Always Acceptable; a text
    // without line break stays as it is.
    State validate(QString& input, int& pos) const override;
};

} // namespace app
