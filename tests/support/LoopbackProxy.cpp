/*
 * Extends the exemption lists in the process environment, keeping entries that are already there.
 */
#include "tests/support/LoopbackProxy.h"

#include <cstdlib>
#include <string>

namespace support {

void ExemptLoopbackFromProxies()
{
    for (const char* var : {"no_proxy", "NO_PROXY"}) {
        const char* old = std::getenv(var);
        std::string value = old ? old : "";
        if (value.find("127.0.0.1") != std::string::npos)
            continue;
        value += value.empty() ? "127.0.0.1,localhost" : ",127.0.0.1,localhost";
        setenv(var, value.c_str(), 1);
    }
}

} // namespace support
