/*
 * Opens a loopback TCP connection to an RFB server, completes the handshake without a password and
 * then sends key events. The constructor does the connecting and the handshake, and FFd carries
 * the outcome: it is a usable socket afterwards, or -1 after any failure. Every read and write
 * goes through helpers that finish the whole amount or report failure, because one byte too few or
 * too many would shift all later messages. Server messages after the handshake are not read.
 */
#include "VncKeyboard.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tools_test {

namespace {

// One blocking connection attempt; -1 when nobody listens (yet).
int ConnectTo(std::uint16_t port)
{
    // The close-on-exec flag keeps the socket out of child processes, which could otherwise hold
    // the connection open after the destructor.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is closed on failure because the constructor calls this in a loop and would
    // otherwise lose a descriptor with each attempt.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return, where SIGPIPE would end the test process.
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes, waiting at most 10 seconds for each piece.
bool ReadExactly(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        pollfd wait{fd, POLLIN, 0};
        // Anything but 1 ends the read: 0 is the timeout and -1 an error. A recv of 0 below means
        // that the server closed the connection.
        if (poll(&wait, 1, 10000) != 1)
            return false;
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t BigEndian32(const unsigned char* b)
{
    // Widening each byte before the shift keeps the top one out of the sign bit of int. The bytes
    // 00 00 01 02 give 258.
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The RFB handshake up to the server's init message, without security.
bool Handshake(int fd)
{
    char version[12];
    if (!ReadExactly(fd, version, sizeof version) || std::strncmp(version, "RFB 003.", 8) != 0)
        return false;
    // Sending the server's own version back accepts whatever 3.x it offers. The text has no
    // terminating NUL, so it is handled by length; "RFB 003.008" gives minor 8.
    if (!SendAll(fd, version, sizeof version))
        return false;
    const int minor = std::stoi(std::string(version + 8, 3));
    unsigned char word[4];
    if (minor < 7) {
        // The server names the security type; 1 is none.
        if (!ReadExactly(fd, word, 4) || BigEndian32(word) != 1)
            return false;
    } else {
        unsigned char count = 0;
        // A count of zero is the server's refusal. Otherwise the list has to be read in full, or
        // its bytes would be taken for the next message.
        if (!ReadExactly(fd, &count, 1) || count == 0)
            return false;
        std::vector<unsigned char> types(count);
        if (!ReadExactly(fd, types.data(), count))
            return false;
        const unsigned char none = 1;
        if (!SendAll(fd, &none, 1))
            return false;
        // For the type none, only version 3.8 and later send a result word, with 0 for success.
        // Waiting for it with 3.7 would swallow the start of the init message.
        if (minor >= 8 && (!ReadExactly(fd, word, 4) || BigEndian32(word) != 0))
            return false;
    }
    // The value 1 asks the server to leave other viewers connected.
    const unsigned char shared = 1;
    if (!SendAll(fd, &shared, 1))
        return false;
    // Width, height, pixel format, then the desktop name with its length.
    unsigned char init[24];
    if (!ReadExactly(fd, init, sizeof init))
        return false;
    // The fixed part is 2 + 2 + 16 + 4 bytes, so the name's length is at offset 20. The name is
    // read only to empty the stream, and a length of 0 succeeds at once.
    std::vector<char> name(BigEndian32(init + 20));
    return ReadExactly(fd, name.data(), name.size());
}

} // namespace

VncKeyboard::VncKeyboard(std::uint16_t port, std::chrono::milliseconds patience)
{
    // The steady clock is unaffected by changes of the system time. The connection is tried before
    // the deadline is checked, so there is one attempt even with no patience.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The program starts its server while it starts up; nothing announces
    // that, so the connection is tried again until it is accepted.
    while ((FFd = ConnectTo(port)) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (FFd < 0) {
        ADD_FAILURE() << "no VNC server on port " << port;
        return;
    }
    if (!Handshake(FFd)) {
        ADD_FAILURE() << "VNC handshake failed";
        close(FFd);
        // Resetting the descriptor makes Connected() false and keeps the destructor from closing
        // it a second time.
        FFd = -1;
    }
}

VncKeyboard::~VncKeyboard()
{
    if (FFd >= 0)
        close(FFd);
}

// The key symbol goes out with its highest byte first: KeyAltLeft, 0xffe9, becomes 00 00 ff e9.
// Without a connection nothing is sent and the result is false.
bool VncKeyboard::Key(std::uint32_t key, bool down)
{
    // KeyEvent: type 4, down flag, two bytes of padding, the key symbol.
    const unsigned char message[8] = {4,
                                      static_cast<unsigned char>(down ? 1 : 0),
                                      0,
                                      0,
                                      static_cast<unsigned char>(key >> 24),
                                      static_cast<unsigned char>(key >> 16),
                                      static_cast<unsigned char>(key >> 8),
                                      static_cast<unsigned char>(key)};
    return FFd >= 0 && SendAll(FFd, message, sizeof message);
}

bool VncKeyboard::Type(std::initializer_list<std::uint32_t> keys)
{
    for (const std::uint32_t key : keys)
        if (!Key(key, true))
            return false;
    // Releasing in reverse keeps a modifier down until the key it modifies is up again.
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        if (!Key(*key, false))
            return false;
    return true;
}

} // namespace tools_test
