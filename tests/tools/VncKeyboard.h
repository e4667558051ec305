// A keyboard for a program shown on Qt's VNC platform
// (QT_QPA_PLATFORM=vnc:port=N): a VNC (RFB 3.x) client that types keys into
// the program's focused window, the way a user at a VNC viewer would.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>

namespace tools_test {

// X key symbols of the keys the tests type.
inline constexpr std::uint32_t KeyReturn = 0xff0d;
inline constexpr std::uint32_t KeyEscape = 0xff1b;
inline constexpr std::uint32_t KeyAltLeft = 0xffe9;
inline constexpr std::uint32_t KeyLetterK = 0x006b;

class VncKeyboard {
public:
    // Connects to the VNC server on 127.0.0.1:`port`, trying again until it
    // listens or `patience` has passed, and completes the handshake; fails
    // the test when it cannot.
    VncKeyboard(std::uint16_t port, std::chrono::milliseconds patience);
    ~VncKeyboard();
    VncKeyboard(const VncKeyboard&) = delete;
    VncKeyboard& operator=(const VncKeyboard&) = delete;

    // Whether the handshake was completed.
    bool Connected() const { return FFd >= 0; }
    // Presses the keys in order and releases them in reverse order (Alt+K:
    // {KeyAltLeft, KeyLetterK}); false when the connection is gone.
    bool Type(std::initializer_list<std::uint32_t> keys);

private:
    bool Key(std::uint32_t key, bool down);
    int FFd = -1;
};

} // namespace tools_test
