// Keys from standard input while the tool plays: on a terminal, each key as
// it is pressed (no echo, no line editing; Ctrl-C still interrupts); from a
// pipe, the bytes that arrive. The terminal is restored when this goes.
#pragma once

#include <termios.h>

#include <cstdint>
#include <utility>

namespace qz5m::play {

enum class KeyEvent {
    none,      // nothing (yet), or a key that does nothing
    quit,      // q, Q or Escape
    next,      // n or >: the next song of a list
    previous,  // p or <: the one before
};

class TerminalKeys {
public:
    explicit TerminalKeys(int fd);
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;
    ~TerminalKeys();

    // Waits up to timeoutMilliseconds for input and reads what came; input
    // on wakeFd (when not -1) ends the wait early too, unread.
    KeyEvent poll(int timeoutMilliseconds, int wakeFd = -1);
    // The channels whose key (1 to 9, 0 for the tenth) was pressed since the
    // last call, as a set: bit c for channel c + 1; pressed twice cancels.
    uint32_t takeToggledChannels() { return std::exchange(toggled_, 0u); }

private:
    int fd_;
    bool restore_ = false;
    bool ended_ = false;  // the input is closed: nothing more will come
    uint32_t toggled_ = 0;
    termios saved_{};
};

}  // namespace qz5m::play
