// The program's message box: Turkish button captions and box captions from
// the standard captions table.
#pragma once

#include "app/DialogTexts.h"

#include <QString>

#include <initializer_list>

namespace app {

// Shows a modal message box over the active window with `text`, the caption
// and icon of `type` (none for mtCustom) and one button per entry of
// `buttons` (one "TAMAM" when the list is empty). Returns the role of the
// button pressed; mbCancel when the box is closed without one.
TMsgDlgBtn MessageDlg(const QString& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons);

} // namespace app
