// A raw TCP client for the tests of the mock's HTTP handling: sends bytes as
// given and reads what comes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools_test {

class RawConnection {
public:
    // Connects to `host` (an address literal: "127.0.0.1", "::1") at
    // `port`; fails the test when it cannot.
    explicit RawConnection(std::uint16_t port, const std::string& host = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Sends all of `bytes`; fails the test when it cannot.
    void Send(std::string_view bytes);
    // Sends all of `bytes`; false when the server has closed or reset the
    // connection.
    bool TrySend(std::string_view bytes);
    // Reads one response (status line, headers, Content-Length body; a 1xx
    // answer is a response of its own); with `headOnly` (the answer to HEAD)
    // the head alone. "" when the server closed the connection or nothing
    // came within 10 seconds.
    std::string ReadResponse(bool headOnly = false);
    // Whether the server has closed the connection (waits up to 10 seconds
    // for the end of the stream).
    bool ClosedByServer();

    // How a connection ended.
    enum class Ending { Closed, Reset, TimedOut };
    // Every byte until the server closes or resets the connection (or 10
    // seconds pass without a byte), and how it ended.
    std::string ReadToEnd(Ending& ending);

private:
    bool Fill();
    int FFd = -1;
    std::string FBuffer;
};

// The status code of a response ("HTTP/1.1 404 Not Found" gives 404); 0 when none.
int StatusOf(std::string_view response);
// The body of a response (after the blank line).
std::string BodyOf(std::string_view response);
// The value of header `name` (case ignored); "" when absent.
std::string HeaderOf(std::string_view response, std::string_view name);

} // namespace tools_test
