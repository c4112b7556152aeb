/*
 * Reads with C stdio in chunks of 64 KiB until end of input, a read error, or one byte past
 * largest.
 */
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qz5m::tools {

bool readWholeInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, std::size_t largest)
{
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    uint8_t chunk[1 << 16];
    std::size_t got = 0;
    // Each read asks for at most largest + 1 minus what is held: with largest 10 and 8 bytes held,
    // the next read asks for 3.
    while (bytes.size() <= largest &&
           (got = std::fread(chunk, 1, std::min(sizeof chunk, largest + 1 - bytes.size()), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    // errno is taken before fclose, which may change it.
    const int reason = errno;
    std::fclose(file);
    if (failed)
        error = "cannot read '" + path + "': " + std::strerror(reason);
    return !failed;
}

}  // namespace qz5m::tools
