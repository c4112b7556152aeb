// Keys from standard input while the tool plays: on a terminal, each key as
// it is pressed (no echo, no line editing; Ctrl-C still interrupts); from a
// pipe, the bytes that arrive. The terminal is restored when this goes.
#pragma once

#include <termios.h>

namespace qz5m::play {

enum class KeyEvent {
    none,  // nothing (yet), or a key that does nothing
    quit,  // q, Q or Escape
};

class TerminalKeys {
public:
    explicit TerminalKeys(int fd);
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;
    ~TerminalKeys();

    // Waits up to timeoutMilliseconds for input and reads what came.
    KeyEvent poll(int timeoutMilliseconds);

private:
    int fd_;
    bool restore_ = false;
    bool ended_ = false;  // the input is closed: nothing more will come
    termios saved_{};
};

}  // namespace qz5m::play
