// The question the HTTP transport asks the application when a server (401)
// or a proxy (407) wants a user name and password, and the process-wide
// default answerer.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace soap {

// What the prompt is told about the request that needs credentials.
struct TCredentialRequest {
    std::string URL; // the endpoint URL, any password written in it shown as "***"
    bool Proxy;      // true: a proxy asked (407); false: the server asked (401)
};

// What the user entered.
struct TCredentials {
    std::string UserName;
    std::string Password;
};

// Asks for credentials; std::nullopt means the user cancelled.
using TCredentialPrompt = std::function<std::optional<TCredentials>(const TCredentialRequest&)>;

// Installs the prompt used by every transport without one of its own; an
// empty function removes it (then nobody is asked and the status is reported).
void SetCredentialPrompt(TCredentialPrompt prompt);

// The prompt installed by SetCredentialPrompt (empty when none).
TCredentialPrompt DefaultCredentialPrompt();

} // namespace soap
