#include "app/FirstLineValidator.h"

#include <algorithm>

namespace app {

TFirstLineValidator::TFirstLineValidator(QObject* parent) : QValidator(parent) {}

QValidator::State TFirstLineValidator::validate(QString& input, int& pos) const
{
    const auto found = std::find_if(input.cbegin(), input.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    if (found == input.cend())
        return Acceptable;
    const qsizetype cut = found - input.cbegin();
    // Every line break lies in the inserted text, which ends at the cursor.
    input = input.left(cut) + (pos > cut ? input.mid(pos) : QString());
    pos = static_cast<int>(cut);
    return Acceptable;
}

} // namespace app
