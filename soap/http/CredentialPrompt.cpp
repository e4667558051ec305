/*
 * Keeps one process-wide prompt behind a mutex, both built on first use.
 */
#include "soap/http/CredentialPrompt.h"

#include <mutex>
#include <utility>

namespace soap {

namespace {

std::mutex& PromptLock()
{
    static std::mutex lock;
    return lock;
}

TCredentialPrompt& Installed()
{
    static TCredentialPrompt prompt;
    return prompt;
}

} // namespace

void SetCredentialPrompt(TCredentialPrompt prompt)
{
    std::lock_guard guard(PromptLock());
    Installed() = std::move(prompt);
}

TCredentialPrompt DefaultCredentialPrompt()
{
    // The caller gets a copy, so the prompt itself runs after the lock is released.
    std::lock_guard guard(PromptLock());
    return Installed();
}

} // namespace soap
