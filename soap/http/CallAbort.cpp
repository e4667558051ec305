#include "soap/http/CallAbort.h"

#include "soap/base/Platform.h"

#include <algorithm>

namespace soap {

// Sockets are shut down under the lock that Unregister takes before its
// owner closes one, so a number the system has given out again is never hit.
void TCallAbort::Abort()
{
    std::lock_guard guard(FLock);
    FAborted = true;
    for (const TSocket socket : FSockets)
        platform::ShutdownSocket(socket);
}

bool TCallAbort::Register(TSocket socket)
{
    std::lock_guard guard(FLock);
    if (FAborted)
        return false;
    FSockets.push_back(socket);
    return true;
}

void TCallAbort::Unregister(TSocket socket)
{
    std::lock_guard guard(FLock);
    std::erase(FSockets, socket);
}

} // namespace soap
