// The window's answer to a server or proxy that asks for a user name and
// password: a small modal Turkish dialog, installed as the transport's
// credential prompt.
#pragma once

#include "soap/http/CredentialPrompt.h"

#include <chrono>
#include <optional>

namespace app {

// How long the dialog's OK button (the default, which Enter presses) stays
// disabled once it is up, so that keys typed for the window do not answer it.
inline constexpr std::chrono::milliseconds CredentialDialogSettleTime{700};

// Asks the user for a user name and password for `request` in a modal dialog
// ("Kimlik Doğrulama"); std::nullopt when the user cancels ("Vazgeç").
std::optional<soap::TCredentials> AskCredentials(const soap::TCredentialRequest& request);

} // namespace app
