#include "terminal_keys.h"

#include <poll.h>
#include <unistd.h>

namespace qz5m::play {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr int digitKeyChannels = 10;  // 1 to 9, then 0 for the tenth

// A key escape sequence (arrows, function keys) starts with ESC '[' or
// ESC 'O' and ends at a byte from '@' to '~'.
bool isSequenceStart(unsigned char c) { return c == '[' || c == 'O'; }
bool isSequenceEnd(unsigned char c) { return c >= '@' && c <= '~'; }

}  // namespace

TerminalKeys::TerminalKeys(int fd) : fd_(fd)
{
    if (isatty(fd) && tcgetattr(fd, &saved_) == 0) {
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        restore_ = tcsetattr(fd, TCSANOW, &raw) == 0;
    }
}

TerminalKeys::~TerminalKeys()
{
    if (restore_)
        tcsetattr(fd_, TCSANOW, &saved_);
}

KeyEvent TerminalKeys::poll(int timeoutMilliseconds, int wakeFd)
{
    // The keys (unless their input has ended) and the other descriptor.
    pollfd ready[2] = {{ended_ ? -1 : fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(ready, 2, timeoutMilliseconds) <= 0 || ready[0].revents == 0)
        return KeyEvent::none;
    unsigned char bytes[64];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got <= 0) {
        // End of input (or an error): playing goes on without keys. A
        // terminal in raw mode reads 0 bytes only when nothing was typed.
        ended_ = got == 0 ? !restore_ : true;
        return KeyEvent::none;
    }
    for (ssize_t i = 0; i < got; ++i) {
        const unsigned char c = bytes[i];
        if (c == 'q' || c == 'Q')
            return KeyEvent::quit;
        if (c == 'n' || c == '>')
            return KeyEvent::next;
        if (c == 'p' || c == '<')
            return KeyEvent::previous;
        if (c >= '0' && c <= '9') {
            toggled_ ^= uint32_t{1} << (c == '0' ? digitKeyChannels - 1 : c - '1');
            continue;
        }
        if (c != escape)
            continue;
        if (i + 1 == got)
            return KeyEvent::quit;  // Escape alone
        if (!isSequenceStart(bytes[i + 1]))
            return KeyEvent::quit;  // Escape followed by another key
        // Skip the sequence of a key that only starts with Escape.
        i += 2;
        while (i < got && !isSequenceEnd(bytes[i]))
            ++i;
    }
    return KeyEvent::none;
}

}  // namespace qz5m::play
