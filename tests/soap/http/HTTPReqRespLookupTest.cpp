// A name lookup that takes its time: the call's abort ends it at once,
// without waiting for the system's resolver, and its connect time limit
// counts it. The resolver is this program's own getaddrinfo, which takes its
// time for one name and hands every other to the system's.
// CTest label: net
#include "soap/base/Exceptions.h"
#include "soap/http/CallAbort.h"
#include "soap/http/HTTPReqResp.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char SlowName[] = "slow-lookup.test";

// A lookup of SlowName waits until the test ends it, or lookupTakes, and
// finds nothing.
std::mutex lookupLock;
std::condition_variable lookupEnds;
bool lookupEnded = false;
std::chrono::milliseconds lookupTakes{20000};

void EndSlowLookups()
{
    std::lock_guard lock(lookupLock);
    lookupEnded = true;
    lookupEnds.notify_all();
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node && std::strcmp(node, SlowName) == 0) {
        std::unique_lock lock(lookupLock);
        lookupEnds.wait_for(lock, lookupTakes, [] { return lookupEnded; });
        return EAI_NONAME;
    }
    using TGetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<TGetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, result);
}

namespace {

const std::string URL = std::string("http://") + SlowName + ":8080/soap/ITorvexa";
constexpr char Envelope[] = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope/>";

class HTTPReqRespLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard lock(lookupLock);
        lookupEnded = false;
        lookupTakes = 20s;
    }
    void TearDown() override { EndSlowLookups(); }
};

TEST_F(HTTPReqRespLookup, AnAbortEndsTheCallDuringTheLookup)
{
    soap::THTTPReqResp transport;
    transport.SetURL(URL);
    transport.Abort = std::make_shared<soap::TCallAbort>();
    std::thread other([&] {
        std::this_thread::sleep_for(300ms);
        transport.Abort->Abort();
    });
    const auto started = Clock::now();
    std::string response;
    EXPECT_THROW(transport.Execute(Envelope, response), soap::EAbort);
    const auto took = Clock::now() - started;
    other.join();
    // libcurl looks at the abort every second at most; the lookup takes 20 s.
    EXPECT_LT(took, 5s) << "the call waited for the lookup";
}

// The limit strikes when the lookup outlasts it; libcurl ends the call once
// the system's resolver returns, and the error names the limit.
TEST_F(HTTPReqRespLookup, TheConnectTimeLimitCountsTheLookup)
{
    {
        std::lock_guard lock(lookupLock);
        lookupTakes = 2500ms;
    }
    soap::THTTPReqResp transport;
    transport.SetURL(URL);
    transport.SoapAction = "urn:a#b";
    transport.ConnectTimeout = 1s;
    std::string response;
    try {
        transport.Execute(Envelope, response);
        ADD_FAILURE() << "no error";
    } catch (const soap::ESOAPHTTPException& e) {
        EXPECT_EQ(e.Message(), "No connection was established within the connect time limit of 1 s - URL:" + URL +
                                   " - SOAPAction:urn:a#b");
    }
}

} // namespace
