// A URL as it may be shown in a message: a password written inside it is
// replaced by "***", so that no message shows a secret in the clear.
#pragma once

#include <string>
#include <string_view>

namespace soap {

// `url` with the password of its user information replaced by "***"
// ("http://u:***@host/"); a URL without a password (or an empty one) comes
// back unchanged.
std::string MaskedURL(std::string_view url);

} // namespace soap
