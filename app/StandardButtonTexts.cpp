/*
 * Finds a button text by exact context and English source text and hands its role to
 * MessageButtonCaption, so the toolkit's boxes and the program's own share one set of captions.
 */
#include "app/StandardButtonTexts.h"

#include "app/DialogTexts.h"

#include <cstring>

namespace app {

namespace {

// The toolkit asks its platform theme for these English texts.
constexpr char ThemeContext[] = "QPlatformTheme";

struct ThemeButton {
    const char* english;
    TMsgDlgBtn role;
};

// The ampersands belong to the key: "&Yes" is found here, "Yes" is not.
constexpr ThemeButton ThemeButtons[] = {
    {"OK", TMsgDlgBtn::mbOK},
    {"Cancel", TMsgDlgBtn::mbCancel},
    {"&Yes", TMsgDlgBtn::mbYes},
    {"&No", TMsgDlgBtn::mbNo},
    {"Abort", TMsgDlgBtn::mbAbort},
    {"Retry", TMsgDlgBtn::mbRetry},
    {"Ignore", TMsgDlgBtn::mbIgnore},
    {"Yes to &All", TMsgDlgBtn::mbYesToAll},
    {"N&o to All", TMsgDlgBtn::mbNoToAll},
    {"Help", TMsgDlgBtn::mbHelp},
    {"Close", TMsgDlgBtn::mbClose},
};

} // namespace

QString TStandardButtonTexts::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText || std::strcmp(context, ThemeContext) != 0)
        return {};
    for (const ThemeButton& b : ThemeButtons)
        if (std::strcmp(sourceText, b.english) == 0)
            return MessageButtonCaption(b.role);
    // A null string is how a QTranslator says that it has no text.
    return {};
}

bool TStandardButtonTexts::isEmpty() const
{
    return false;
}

} // namespace app
