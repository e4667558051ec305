// Fixed English texts for the result codes of the HTTP library (libcurl), so
// that the transport's error messages read the same whatever library version
// is installed.
#pragma once

namespace soap {

// The text for a libcurl result code (CURLcode); a code the table does not
// know gives "Unknown network transfer error".
const char* CurlErrorText(int code);

} // namespace soap
