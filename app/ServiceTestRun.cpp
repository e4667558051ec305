#include "app/ServiceTestRun.h"

#include "client/ServiceTestCommand.h"
#include "soap/http/CallAbort.h"
#include "soap/http/CredentialPrompt.h"
#include "soap/http/HTTPReqResp.h"
#include "soap/http/TraceRedaction.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

struct TServiceTestRun::Shared {
    explicit Shared(QObject* window) : Window(window) {}

    QObject* const Window;
    const std::shared_ptr<soap::TCallAbort> Abort = std::make_shared<soap::TCallAbort>();
    std::mutex Lock;
    std::condition_variable Answered;
    bool Stopped = false;
    // The prompt's answer, from the window's thread to the call that waits for it.
    std::optional<std::optional<soap::TCredentials>> Answer;

    bool IsStopped()
    {
        std::lock_guard guard(Lock);
        return Stopped;
    }

    void Deliver(std::optional<soap::TCredentials> answer)
    {
        std::lock_guard guard(Lock);
        Answer = std::move(answer);
        Answered.notify_all();
    }
};

namespace {

using SharedPtr = std::shared_ptr<TServiceTestRun::Shared>;

// Runs `work` on the window's thread, after everything posted before it,
// unless the run has been stopped by then.
void Post(const SharedPtr& shared, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        shared->Window,
        [shared, work = std::move(work)] {
            if (!shared->IsStopped())
                work();
        },
        Qt::QueuedConnection);
}

// The transport's prompt: `prompt` is asked on the window's thread, and the
// call waits for its answer or for Stop.
std::optional<soap::TCredentials> AskOnWindowThread(const SharedPtr& shared, const soap::TCredentialPrompt& prompt,
                                                    const soap::TCredentialRequest& request)
{
    {
        std::lock_guard guard(shared->Lock);
        shared->Answer.reset();
    }
    Post(shared, [shared, prompt, request] {
        std::optional<soap::TCredentials> answer;
        try {
            answer = prompt(request);
        } catch (...) {
            shared->Deliver(std::nullopt);
            throw;
        }
        shared->Deliver(std::move(answer));
    });
    std::unique_lock lock(shared->Lock);
    shared->Answered.wait(lock, [&] { return shared->Stopped || shared->Answer.has_value(); });
    std::optional<soap::TCredentials> answer;
    if (!shared->Stopped)
        answer = std::move(*shared->Answer);
    shared->Answer.reset();
    return answer;
}

void Run(const SharedPtr& shared, const std::string& address, const TServiceTestRun::TReports& reports,
         const soap::TCredentialPrompt& prompt)
{
    std::exception_ptr other;
    try {
        // The passwords of this run, in every form a service may echo them
        // in: the address's own and those entered when asked. A console
        // line shows each as "***".
        std::vector<std::string> secrets;
        soap::AddURLSecretForms(secrets, address);
        const auto setUp = [&](soap::THTTPReqResp& transport) {
            transport.Abort = shared->Abort;
            // Without a prompt of its own the transport would ask the
            // process-wide one on this thread.
            if (prompt)
                transport.CredentialPrompt = [shared, prompt, &secrets](const soap::TCredentialRequest& request) {
                    std::optional<soap::TCredentials> answer = AskOnWindowThread(shared, prompt, request);
                    if (answer)
                        soap::AddSecretForms(secrets, answer->UserName, answer->Password);
                    return answer;
                };
        };
        client::RunServiceTest(client::DirectProxy(address, setUp), [&](const std::string& line) {
            Post(shared, [line = soap::Redacted(line, std::vector<std::string_view>(secrets.begin(), secrets.end())),
                          report = reports.Line] { report(line); });
        });
    } catch (...) {
        other = std::current_exception();
    }
    Post(shared, [other, report = reports.Ended] { report(other); });
}

} // namespace

TServiceTestRun::TServiceTestRun(QObject* window, std::string address, TReports reports)
    : FShared(std::make_shared<Shared>(window))
{
    FThread = std::thread([shared = FShared, address = std::move(address), reports = std::move(reports),
                           prompt = soap::DefaultCredentialPrompt()] { Run(shared, address, reports, prompt); });
}

TServiceTestRun::~TServiceTestRun()
{
    Stop();
    if (FThread.joinable())
        FThread.join();
}

void TServiceTestRun::Stop()
{
    {
        std::lock_guard guard(FShared->Lock);
        if (FShared->Stopped)
            return;
        FShared->Stopped = true;
    }
    FShared->Answered.notify_all();
    FShared->Abort->Abort();
}

bool TServiceTestRun::Stopped() const
{
    return FShared->IsStopped();
}

} // namespace app
