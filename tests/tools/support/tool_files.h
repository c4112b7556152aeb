// Test helpers for the tools: a scratch directory that cleans up after
// itself, files written and read whole, and a reader that takes WAV files
// apart field by field.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz5m::tools::testing {

// Creates a fresh, uniquely named directory under the system's temporary directory and removes it
// with all its contents when destroyed. Copying is deleted, so exactly one object deletes it. If
// creation fails, path_ stays empty and nothing is removed.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        // mkdtemp overwrites the six X characters in place, which is why a mutable string is
        // passed through data().
        std::string pattern = (std::filesystem::temp_directory_path() / "qz5m_tool_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDirectory()
    {
        // The error_code overload keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // After a failed creation path_ is empty, and this gives the bare name.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // True only if the open and the write both left the stream good.
    return static_cast<bool>(out);
}

inline std::string readText(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The names in a directory, sorted.
inline std::vector<std::string> listDirectory(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    // With an error_code, a missing or unreadable directory gives an empty list instead of
    // throwing.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The fields of a canonical 44-byte WAV header, each read at a fixed offset. The tags are kept as
// four-character strings so tests can compare them as text.
struct WavFile {
    std::string riff, wave, fmt, data;
    uint32_t riffSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
    std::vector<int16_t> samples;
    std::size_t fileSize = 0;
};

inline WavFile readWavBytes(const std::vector<uint8_t>& bytes)
{
    WavFile wav;
    wav.fileSize = bytes.size();
    // Shorter than the header: only fileSize is set.
    if (bytes.size() < 44) {
        return wav;
    }
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    const auto u16 = [&](std::size_t at) { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); };
    const auto u32 = [&](std::size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    const auto tag = [&](std::size_t at) { return std::string(bytes.begin() + at, bytes.begin() + at + 4); };
    wav.riff = tag(0);
    wav.riffSize = u32(4);
    wav.wave = tag(8);
    wav.fmt = tag(12);
    wav.fmtSize = u32(16);
    wav.formatTag = u16(20);
    wav.channels = u16(22);
    wav.sampleRate = u32(24);
    wav.byteRate = u32(28);
    wav.blockAlign = u16(32);
    wav.bitsPerSample = u16(34);
    wav.data = tag(36);
    wav.dataSize = u32(40);
    // Samples are every byte pair from offset 44 to the end of the file, whatever dataSize says;
    // an odd last byte is dropped.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        wav.samples.push_back(static_cast<int16_t>(u16(at)));
    }
    return wav;
}

inline WavFile readWavFile(const std::string& path) { return readWavBytes(readBytes(path)); }

}  // namespace qz5m::tools::testing
