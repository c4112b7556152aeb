// Writes 16-bit PCM WAV files, mono or interleaved multi-channel, as a
// stream: the header is written first and its sizes patched on close, or,
// for a stream that cannot seek (a pipe), written with the sizes known in
// advance.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace qz5m::render {

struct WavFormat {
    int channels = 1;
    int sampleRate = 44100;
};

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Creates (or truncates) the file and writes a provisional header.
    bool open(const std::string& path, WavFormat format);

    // Writes to an open stream (not closed by the writer) a header for
    // dataBytes bytes of samples, which must then be written exactly.
    // name is for messages.
    bool openStream(std::FILE* stream, const std::string& name, WavFormat format, uint64_t dataBytes);

    // Appends samples, interleaved by channel (left first for stereo); the
    // count must be a whole number of frames.
    bool write(std::span<const int16_t> samples);

    // Patches the header's sizes and closes the file; for a stream, checks
    // that the announced bytes came and flushes it.
    bool close();

    // What went wrong, for a one-line message.
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what);

    bool begin(const std::string& path, WavFormat format, bool ownsFile, std::optional<uint64_t> announced);
    bool writeHeader(uint64_t dataBytes);

    std::FILE* file_ = nullptr;
    bool ownsFile_ = true;
    std::optional<uint64_t> announcedBytes_;
    WavFormat format_;
    uint64_t dataBytes_ = 0;
    std::string path_;
    std::string error_;
};

// Writes a whole mono or interleaved buffer as one output (output_file.h):
// an existing file that is not a WAV file is replaced only when forced.
bool writeWavFile(const std::string& path, WavFormat format, std::span<const int16_t> samples, std::string& error,
                  bool force = false);

}  // namespace qz5m::render
