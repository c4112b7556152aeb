#include "terminal.h"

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
    if (GetConsoleScreenBufferInfo(handle, &info))
        return std::max(info.srWindow.Right - info.srWindow.Left + 1, fewestColumns);
#else
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return std::max(static_cast<int>(size.ws_col), fewestColumns);
#endif
    if (const char* columns = std::getenv("COLUMNS")) {
        const int value = std::atoi(columns);
        if (value > 0)
            return std::max(value, fewestColumns);
    }
    return defaultColumns;
}

void useBinaryMode([[maybe_unused]] std::FILE* stream)
{
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

std::string fitToWidth(const std::string& text, int columns)
{
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 1));
    return text.size() <= room ? text : text.substr(0, room);
}

std::size_t textColumns(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string printable(std::string_view text, std::string_view keep)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if ((lead >= 0x20 && lead < 0x7F) || (lead < 0x20 && keep.find(text[at]) != std::string_view::npos)) {
            shown += text[at++];
            continue;
        }
        // A UTF-8 sequence of two to four bytes, shortest form, for a
        // character from U+00A0 (below it: the C1 control characters).
        const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                            : 0;
        uint32_t code = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        int k = 1;
        for (; length && k < length && at + k < text.size(); ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80)
                break;
            code = code << 6 | (next & 0x3Fu);
        }
        const uint32_t smallest = length == 2 ? 0xA0 : length == 3 ? 0x800 : 0x10000;
        if (length && k == length && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            shown.append(text.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            shown += '?';
            ++at;
        }
    }
    return shown;
}

}  // namespace qz5m::tools
