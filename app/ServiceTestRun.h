// One run of the service test on a thread of its own, so that the window
// goes on working while the call waits. Everything the run reports and the
// credential prompt reach the window's thread through its event queue, in
// the order they happen there.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QObject;

namespace app {

class TServiceTestRun {
public:
    // What the run reports, each called on the thread of the window.
    struct TReports {
        // One console line of the test command.
        std::function<void(const std::string&)> Line;
        // The end, after the last line; the argument is null unless an
        // object other than a soap::Exception ended the command.
        std::function<void(std::exception_ptr)> Ended;
    };

    // Starts the service test of `address` at once. `reports` are called on
    // the thread of `window` (which must outlive the run) and never after
    // Stop. When a process-wide credential prompt is installed, it is asked
    // on that thread while the call waits for the answer. A password of the
    // address or one entered there shows in no line, in any form a service
    // may echo it in. Raises std::system_error when no thread can be
    // started.
    TServiceTestRun(QObject* window, std::string address, TReports reports);
    // Stops the run and waits for its thread.
    ~TServiceTestRun();
    TServiceTestRun(const TServiceTestRun&) = delete;
    TServiceTestRun& operator=(const TServiceTestRun&) = delete;

    // Ends the call at once and returns without waiting for the thread: the
    // transfer is cut, a prompt not yet answered counts as cancelled, and
    // nothing more is reported. Call it on the window's thread; a second
    // call does nothing more.
    void Stop();
    // Whether Stop has been called.
    bool Stopped() const;

    // What the window's thread and the run's thread share (ServiceTestRun.cpp).
    struct Shared;

private:
    std::shared_ptr<Shared> FShared;
    std::thread FThread;
};

} // namespace app
