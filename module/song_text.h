// The texts a song carries (its name, the program that wrote it, the names
// of its instruments and samples) and the filter that makes any of them safe
// to show on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz5m::song {

// As stored in the file: up to the first NUL, trailing blanks dropped.
// Nothing here is safe to print as it stands (see printableText).
struct SongText {
    std::string name;
    std::string tracker;
    // One per instrument the song keeps (up to 128), in order.
    std::vector<std::string> instruments;
    // Per instrument, one per sample it keeps (up to 16).
    std::vector<std::vector<std::string>> samples;
};

// A fixed-width text field of length bytes at offset: up to the first NUL,
// trailing blanks dropped, the bytes as stored; what lies past the end of
// bytes is not there.
std::string fixedWidthText(std::span<const uint8_t> bytes, std::size_t offset, std::size_t length);

// Text quoted from an input as it may go to a terminal: printable ASCII and
// well-formed UTF-8 characters stay, every other byte (control bytes, which
// could move the cursor or retitle the window, and bytes of no character)
// shows as '?', except the control bytes in keep ("\n" for a report of
// several lines).
std::string printableText(std::string_view text, std::string_view keep = {});

}  // namespace qz5m::song
