// The facts of an XM file's header that a loaded Module does not keep: the
// song's name, the program that wrote it and the number of patterns stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qz5m::tools {

// Bytes from the start of the file that hold every field read here.
inline constexpr std::size_t songHeaderBytes = 72;

struct SongHeader {
    bool isXm = false;        // the identification text matches
    std::string name;         // printable, without trailing blanks
    std::string tracker;      // the writing program's name, likewise
    int storedPatterns = -1;  // -1 when the header is too short to say
};

// Reads what is there of the first songHeaderBytes bytes; shorter input
// yields what it holds.
SongHeader readSongHeader(std::span<const uint8_t> bytes);

// Reads the header of a file; false with a message (naming the file) when
// the file cannot be read.
bool readSongHeaderFile(const std::string& path, SongHeader& header, std::string& error);

}  // namespace qz5m::tools
