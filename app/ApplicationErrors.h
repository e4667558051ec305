// The application-wide handler: what the user sees of an exception that no
// command handled. Every command and the creation handler run through it.
#pragma once

#include "soap/base/Exceptions.h"

#include <exception>
#include <string>
#include <string_view>

namespace app {

// The error box text for `error`: the message of the innermost nested
// exception that has a non-empty one (its own otherwise), with "." appended
// when the last character sorts after "."; an empty message stays empty.
std::string ErrorBoxText(const soap::Exception& error);

// The "Application Error" box text for a thrown object of class `className`
// raised in `module` at `where`.
std::string ApplicationErrorText(std::string_view className, std::string_view module, const void* where);

// Reports `error`: a soap::Exception in the error box (application title,
// error icon, OK), nothing for soap::EAbort, any other object in the
// "Application Error" box. Does nothing for a null pointer; returns when the
// box is closed.
void HandleException(std::exception_ptr error);

// Runs `command`; whatever it throws is reported by HandleException and goes
// no further.
template <class Command>
void RunGuarded(Command&& command) noexcept
{
    try {
        command();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

} // namespace app
