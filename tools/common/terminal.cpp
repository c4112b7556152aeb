/*
 * Small wrappers over the POSIX and Windows calls a tool needs for its streams: descriptor lookup,
 * terminal detection, window width and binary mode. It also has width fitting and column counting
 * for redrawn lines, and a pass-through to the song layer's printable-text filter.
 */
#include "terminal.h"

#include "module/song_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qz5m::tools {

namespace {

constexpr int defaultColumns = 80;
constexpr int fewestColumns = 10;

}  // namespace

int streamDescriptor(std::FILE* stream)
{
#ifdef _WIN32
    return _fileno(stream);
#else
    return fileno(stream);
#endif
}

bool isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

int terminalColumns(std::FILE* stream)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // The visible window's width, not the buffer's, and never under fewestColumns.
    if (GetConsoleScreenBufferInfo(handle, &info))
        return std::max(info.srWindow.Right - info.srWindow.Left + 1, fewestColumns);
#else
    winsize size{};
    // A zero ws_col means the terminal gave no width, so the environment is tried next.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return std::max(static_cast<int>(size.ws_col), fewestColumns);
#endif
    if (const char* columns = std::getenv("COLUMNS")) {
        // atoi gives 0 for text that is not a number, so such a value is ignored. COLUMNS=5 gives
        // 10.
        const int value = std::atoi(columns);
        if (value > 0)
            return std::max(value, fewestColumns);
    }
    return defaultColumns;
}

void useBinaryMode([[maybe_unused]] std::FILE* stream)
{
#ifdef _WIN32
    // Binary mode stops the Windows C run-time from turning "\n" into "\r\n" in written bytes.
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

std::string fitToWidth(const std::string& text, int columns)
{
    // One column is left free, and at least one byte is kept: 80 columns allow 79, and 0 columns
    // allow 1.
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 1));
    return text.size() <= room ? text : text.substr(0, room);
}

std::size_t textColumns(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string printable(std::string_view text, std::string_view keep) { return song::printableText(text, keep); }

}  // namespace qz5m::tools
