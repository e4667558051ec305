// The Turkish captions of the standard dialogs: message-box buttons,
// picture-button kinds and message-box kinds, each from one table.
#pragma once

#include <QString>

namespace app {

// The roles of the buttons of a message box.
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// The kinds of message box.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The caption of a message-box button of role `button` ("TAMAM" for mbOK).
QString MessageButtonCaption(TMsgDlgBtn button);

// The default caption of a picture button of the kind of role `button`;
// empty for the roles that have no picture-button kind (mbNoToAll, mbYesToAll).
QString BitBtnKindCaption(TMsgDlgBtn button);

// The box caption of a message box of kind `type`; the application title for mtCustom.
QString MessageBoxCaption(TMsgDlgType type);

} // namespace app
