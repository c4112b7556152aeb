// Test helpers for qz5m-render: a scratch directory that cleans up after
// itself, and a reader that takes WAV files apart field by field.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz5m::render::testing {

// Makes a uniquely named directory under the system temporary directory and removes it with its
// contents on destruction. Copying is deleted so that exactly one object ever removes it.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qz5m_render_XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX in place, hence the mutable string passed through
        // data(). On failure path_ stays empty and file() returns the bare name.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDirectory()
    {
        // The error_code overload keeps remove_all from throwing inside the destructor.
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Holds the header of a canonical 44-byte WAV header field by field, with the tags kept as
// 4-character strings. fileSize counts every byte read.
struct WavFile {
    std::string riff, wave, fmt, data;
    uint32_t riffSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
    std::vector<int16_t> samples;
    std::size_t fileSize = 0;
};

// Reads fixed offsets, expecting 'fmt ' at 12 and 'data' at 36, and does not follow chunk sizes.
inline WavFile readWavFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WavFile wav;
    wav.fileSize = bytes.size();
    // If the file is shorter than a header, only fileSize is set and every other field keeps its
    // zero or empty default.
    if (bytes.size() < 44) {
        return wav;
    }
    // Reads little-endian values: the bytes 0x44 0xAC give 0xAC44, which is 44100.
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
    // Decodes every whole 16-bit value after byte 44, whatever dataSize says, and drops a trailing
    // odd byte.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        wav.samples.push_back(static_cast<int16_t>(u16(at)));
    }
    return wav;
}

}  // namespace qz5m::render::testing
