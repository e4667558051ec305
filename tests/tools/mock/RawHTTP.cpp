/*
 * Speaks to a server over a plain TCP socket, so that a test decides the exact bytes sent and sees
 * the exact bytes returned. Received bytes gather in FBuffer: ReadResponse cuts one response from
 * its front and leaves the rest for the next call, while ReadToEnd takes it over and reads until
 * the stream ends. Each wait for input lasts at most ten seconds. A failed connect or Send marks
 * the running test as failed without throwing.
 */
#include "RawHTTP.h"

#include "tests/support/HttpHead.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tools_test {

RawConnection::RawConnection(std::uint16_t port, const std::string& host)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // Host and port must be numeric, so no name lookup takes place; a name such as "localhost"
    // fails here.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
        FFd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FFd >= 0 && connect(FFd, found->ai_addr, found->ai_addrlen) != 0) {
            close(FFd);
            FFd = -1;
        }
        freeaddrinfo(found);
    }
    if (FFd < 0)
        ADD_FAILURE() << "cannot connect to " << host << " port " << port;
}

RawConnection::~RawConnection()
{
    if (FFd >= 0)
        close(FFd);
}

void RawConnection::Send(std::string_view bytes)
{
    if (!TrySend(bytes))
        ADD_FAILURE() << "send failed";
}

bool RawConnection::TrySend(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a connection closed by the peer an error return instead of a SIGPIPE
        // that would end the test process. One send may take only part of the bytes, hence the
        // loop.
        const ssize_t n = send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawConnection::Fill()
{
    pollfd fd{FFd, POLLIN, 0};
    if (poll(&fd, 1, 10000) <= 0)
        return false;
    char chunk[65536];
    const ssize_t n = recv(FFd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    FBuffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string RawConnection::ReadResponse(bool headOnly)
{
    std::size_t end;
    while ((end = FBuffer.find("\r\n\r\n")) == std::string::npos)
        if (!Fill())
            return {};
    const std::string head = FBuffer.substr(0, end + 4);
    const std::string length = HeaderOf(head, "Content-Length");
    // With headOnly the stated length is ignored, since an answer to HEAD may announce a body it
    // does not send. Otherwise, a head ending at offset 96 with Content-Length 5 gives 96 + 4 + 5
    // = 105 bytes.
    const std::size_t total =
        end + 4 + (length.empty() || headOnly ? 0 : std::strtoul(length.c_str(), nullptr, 10));
    while (FBuffer.size() < total)
        if (!Fill())
            return {};
    std::string response = FBuffer.substr(0, total);
    // Bytes beyond this response belong to the next one on the same connection.
    FBuffer.erase(0, total);
    return response;
}

std::string RawConnection::ReadToEnd(Ending& ending)
{
    std::string bytes = std::move(FBuffer);
    FBuffer.clear();
    for (;;) {
        pollfd fd{FFd, POLLIN, 0};
        if (poll(&fd, 1, 10000) <= 0) {
            ending = Ending::TimedOut;
            return bytes;
        }
        char chunk[65536];
        const ssize_t n = recv(FFd, chunk, sizeof chunk, 0);
        if (n == 0) {
            ending = Ending::Closed;
            return bytes;
        }
        if (n < 0) {
            ending = errno == ECONNRESET ? Ending::Reset : Ending::TimedOut;
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

bool RawConnection::ClosedByServer()
{
    while (Fill()) {
    }
    pollfd fd{FFd, POLLIN, 0};
    if (poll(&fd, 1, 0) < 0)
        return false;
    char byte;
    // Fill also returns false after a silent ten seconds. A read that does not wait tells the
    // cases apart: 0 means the stream has ended, -1 that nothing has arrived.
    return recv(FFd, &byte, 1, MSG_DONTWAIT) == 0;
}

int StatusOf(std::string_view response)
{
    // "HTTP/1.1 200" is 12 characters long, with the code at offsets 9 to 11; anything shorter
    // gives 0.
    if (response.size() < 12 || response.substr(0, 5) != "HTTP/")
        return 0;
    return std::atoi(std::string(response.substr(9, 3)).c_str());
}

std::string BodyOf(std::string_view response)
{
    const auto end = response.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(response.substr(end + 4));
}

std::string HeaderOf(std::string_view response, std::string_view name)
{
    return support::HeaderValue(response, name).value_or("");
}

} // namespace tools_test
