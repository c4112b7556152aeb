// Song sources for the tools' tests. The bake fills only the built-in
// song's sample areas, so every source here keeps its instruments and image
// size (copied from the built-in song's own source) and writes its own
// settings, patterns and order list.
#pragma once

#include <string>
#include <vector>

#include "tool_files.h"

namespace qz5m::tools::testing {

// The instrument blocks of the built-in song's source.
inline std::string builtInInstruments(const std::string& songSource)
{
    const std::string text = readText(songSource);
    const std::size_t first = text.find("\ninstrument 1 ");
    const std::size_t last = text.find("\ninstrument 16 ");
    if (first == std::string::npos || last == std::string::npos)
        return {};
    const std::size_t end = text.find("\nend", last);
    return end == std::string::npos ? std::string() : text.substr(first + 1, end + 4 - first);
}

inline constexpr int rowSongRows = 128;        // 8 patterns of 16 rows
inline constexpr int rowSongRowFrames = 10584;  // speed 12 at 125 BPM

// One channel, a short drum hit on every row, each over before the next row
// starts: what a row sounds like depends on that row alone. distinct: every
// row its own note and instrument; otherwise the same hit throughout.
inline std::string rowSongSource(const std::string& songSource, bool distinct)
{
    static const char* const notes[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    std::string text = "song \"row song\"\nchannels 1\nspeed 12\nbpm 125\nfrequencies linear\nimage 1116557\n"
                       "restart 0\norder 0 1 2 3 4 5 6 7\n" +
                       builtInInstruments(songSource) + "\n";
    for (int p = 0; p < 8; ++p) {
        text += "pattern " + std::to_string(p) + " \"p" + std::to_string(p) + "\" 16\n";
        for (int r = 0; r < 16; ++r) {
            const int k = p * 16 + r;
            // Notes from C-4 up play the 8704-frame drums within a row.
            const std::string cell = distinct ? std::string(notes[k % 12]) + std::to_string(4 + k / 12 % 4) + " 0" +
                                                    std::to_string(3 + k / 48)
                                              : "C-4 03";
            text += "  cell 1 " + std::to_string(r) + " " + cell + "\n";
        }
        text += "end\n";
    }
    return text;
}

inline bool writeText(const std::filesystem::path& path, const std::string& text)
{
    return writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace qz5m::tools::testing
