/*
 * Reads the XM header facts from a file's or an image's first bytes: the identification, the song
 * name, the tracker name and the stored pattern count. readSongHeaderFile reads at most
 * songHeaderBytes into a buffer and passes on only the bytes it got. The fields are read whether
 * or not the identification matches, so any file yields a header.
 */
#include "song_header.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "module/xm_format.h"
#include "output_file.h"
#include "terminal.h"

namespace qz5m::tools {

namespace {

constexpr std::size_t nameOffset = 17;
constexpr std::size_t nameLength = 20;
constexpr std::size_t trackerOffset = 38;
constexpr std::size_t trackerLength = 20;
constexpr std::size_t patternCountOffset = 70;

// A fixed-width text field: up to the first NUL, trailing blanks dropped,
// anything unprintable shown as '?', so that it can go to a terminal.
std::string textField(std::span<const uint8_t> bytes, std::size_t offset, std::size_t length)
{
    return printable(fixedWidthText(bytes, offset, length));
}

}  // namespace

SongHeader readSongHeader(std::span<const uint8_t> bytes)
{
    SongHeader header;
    // isXm is set only when the whole identification text is present and matches.
    header.isXm = bytes.size() >= static_cast<std::size_t>(song::xm::identificationLength) &&
                  std::memcmp(bytes.data(), song::xm::identification, song::xm::identificationLength) == 0;
    header.name = textField(bytes, nameOffset, nameLength);
    header.tracker = textField(bytes, trackerOffset, trackerLength);
    if (bytes.size() >= patternCountOffset + 2)
        header.storedPatterns = bytes[patternCountOffset] | bytes[patternCountOffset + 1] << 8;
    return header;
}

bool readSongHeaderFile(const std::string& path, SongHeader& header, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    uint8_t bytes[songHeaderBytes];
    // A short read is not an error: a file under 72 bytes yields a shorter span.
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    const bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which may change it.
    const int savedErrno = errno;
    std::fclose(file);
    if (failed) {
        error = "cannot read '" + path + "': " + std::strerror(savedErrno);
        return false;
    }
    header = readSongHeader(std::span<const uint8_t>(bytes, got));
    return true;
}

}  // namespace qz5m::tools
