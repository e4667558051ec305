// TCallAbort: ends a running HTTP call from another thread at once. A
// transport given one (THTTPReqResp::Abort) registers the sockets of its
// connection with it while they are open; Abort shuts them down, so that a
// transfer waiting on the network wakes at once, and from then on that
// transport starts nothing more and raises EAbort.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace soap {

class TCallAbort {
public:
    // A socket as the system names it.
    using TSocket = std::intptr_t;

    // Marks the call ended and shuts down every registered socket in both
    // directions (its owner still closes it). Safe from any thread; a
    // second call does nothing more.
    void Abort();
    // Whether Abort has been called.
    bool Aborted() const { return FAborted.load(); }

    // Registers a socket its owner has just opened; false, with nothing
    // registered, once Abort has been called.
    bool Register(TSocket socket);
    // Forgets a socket its owner is about to close; nothing when it is not
    // registered.
    void Unregister(TSocket socket);

private:
    std::mutex FLock;
    std::atomic<bool> FAborted{false};
    std::vector<TSocket> FSockets;
};

} // namespace soap
