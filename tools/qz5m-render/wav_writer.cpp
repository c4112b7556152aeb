/*
 * Writes 16-bit PCM WAV data in one of two modes. open() owns its file: it writes a header with
 * zero sizes and patches the RIFF and data sizes in place on close. openStream() takes the
 * caller's stream: it writes a complete header from the announced length, never seeks, and on
 * close checks that exactly that many bytes arrived, then flushes without closing. Every error
 * goes through fail, which records the message and drops the stream, so later calls report that no
 * file is open. writeWavFile combines openStream with OutputFile to produce a whole file or none.
 */
#include "wav_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "output_file.h"

namespace qz5m::render {
namespace {

constexpr int bytesPerSample = 2;
// The canonical 44-byte header: the RIFF size sits at byte 4 and the data size at byte 40.
constexpr uint32_t headerBytes = 44;
constexpr uint32_t riffSizeOffset = 4;
constexpr uint32_t dataSizeOffset = 40;
// RIFF sizes are 32-bit: the data must leave room for the rest of the header.
constexpr uint64_t maxDataBytes = 0xFFFFFFFFull - (headerBytes - 8);

// Low byte first: 0x1234 is stored as 34 12.
void put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, so 44100 (0xAC44) is stored as 44 AC 00 00.
void put32(uint8_t* at, uint32_t value)
{
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

std::array<uint8_t, headerBytes> header(WavFormat format, uint32_t dataBytes)
{
    std::array<uint8_t, headerBytes> h{};
    // Bytes per frame: stereo gives 4, so the byte rate at 44,100 Hz is 176,400.
    const uint32_t blockAlign = uint32_t(format.channels) * bytesPerSample;
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: 36 plus the data.
    put32(h.data() + riffSizeOffset, headerBytes - 8 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);  // PCM format chunk size
    put16(h.data() + 20, 1);   // PCM
    put16(h.data() + 22, uint32_t(format.channels));
    put32(h.data() + 24, uint32_t(format.sampleRate));
    put32(h.data() + 28, uint32_t(format.sampleRate) * blockAlign);
    put16(h.data() + 32, blockAlign);
    put16(h.data() + 34, bytesPerSample * 8);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + dataSizeOffset, dataBytes);
    return h;
}

// The channel count must fit the header's 16-bit field.
bool validFormat(WavFormat format)
{
    return format.channels >= 1 && format.channels <= 0xFFFF && format.sampleRate >= 1;
}

}  // namespace

// A caller's stream is left open for the caller.
WavWriter::~WavWriter()
{
    if (file_ != nullptr && ownsFile_) {
        std::fclose(file_);
    }
}

// Always returns false, so callers can return it directly.
bool WavWriter::fail(const std::string& what)
{
    error_ = what;
    if (file_ != nullptr && ownsFile_) {
        std::fclose(file_);
    }
    file_ = nullptr;
    return false;
}

bool WavWriter::writeHeader(uint64_t dataBytes)
{
    // The cast cannot cut the value: open passes 0, and openStream rejects anything above
    // maxDataBytes beforehand.
    const auto h = header(format_, static_cast<uint32_t>(dataBytes));
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        return fail("cannot write '" + path_ + "': " + std::strerror(errno));
    }
    return true;
}

bool WavWriter::begin(const std::string& path, WavFormat format, bool ownsFile, std::optional<uint64_t> announced)
{
    if (file_ != nullptr) {
        return fail("'" + path_ + "' is still open");
    }
    path_ = path;
    format_ = format;
    dataBytes_ = 0;
    ownsFile_ = ownsFile;
    announcedBytes_ = announced;
    // State is reset before the check, so the error names the new path.
    if (!validFormat(format)) {
        return fail("cannot write '" + path + "': unsupported format");
    }
    return true;
}

bool WavWriter::open(const std::string& path, WavFormat format)
{
    if (!begin(path, format, true, std::nullopt)) {
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return fail("cannot write '" + path + "': " + std::strerror(errno));
    }
    // The sizes are placeholders here; close patches them.
    return writeHeader(0);
}

bool WavWriter::openStream(std::FILE* stream, const std::string& name, WavFormat format, uint64_t dataBytes)
{
    if (!begin(name, format, false, dataBytes)) {
        return false;
    }
    if (stream == nullptr) {
        return fail("cannot write '" + name + "': no stream");
    }
    // The length must be whole frames and at most 4,294,967,259 bytes. In stereo, 10 bytes is
    // rejected because a frame is 4.
    if (dataBytes > maxDataBytes || dataBytes % (uint64_t(format.channels) * bytesPerSample) != 0) {
        return fail("cannot write '" + name + "': too long for a WAV file");
    }
    file_ = stream;
    return writeHeader(dataBytes);
}

bool WavWriter::write(std::span<const int16_t> samples)
{
    if (file_ == nullptr) {
        return fail("no file is open");
    }
    // In stereo, 3 samples would split a frame and are refused before anything is written.
    if (samples.size() % std::size_t(format_.channels) != 0) {
        return fail("cannot write '" + path_ + "': samples are not whole frames");
    }
    if (samples.empty()) {
        return true;
    }
    const uint64_t bytes = uint64_t(samples.size()) * bytesPerSample;
    // A stream may take no more than it announced; an owned file may take up to maxDataBytes.
    if (dataBytes_ + bytes > announcedBytes_.value_or(maxDataBytes)) {
        return fail("cannot write '" + path_ + "': too long for a WAV file");
    }
    if constexpr (std::endian::native == std::endian::little) {
        // The samples are already in the file's byte order.
        if (std::fwrite(samples.data(), bytesPerSample, samples.size(), file_) != samples.size()) {
            return fail("cannot write '" + path_ + "': " + std::strerror(errno));
        }
    } else {
        // Big-endian hosts swap bytes through an 8 KB buffer, 4096 samples at a time.
        constexpr std::size_t chunk = 4096;
        std::array<uint8_t, chunk * bytesPerSample> buffer;
        for (std::size_t at = 0; at < samples.size(); at += chunk) {
            const std::size_t count = std::min(chunk, samples.size() - at);
            for (std::size_t j = 0; j < count; ++j) {
                put16(buffer.data() + bytesPerSample * j, static_cast<uint16_t>(samples[at + j]));
            }
            if (std::fwrite(buffer.data(), bytesPerSample, count, file_) != count) {
                return fail("cannot write '" + path_ + "': " + std::strerror(errno));
            }
        }
    }
    dataBytes_ += bytes;
    return true;
}

bool WavWriter::close()
{
    if (file_ == nullptr) {
        return fail("no file is open");
    }
    if (!ownsFile_) {
        // Stream mode always has announcedBytes_ set, because openStream passes it.
        if (dataBytes_ != *announcedBytes_) {
            return fail("cannot write '" + path_ + "': fewer samples than announced");
        }
        const bool flushed = std::fflush(file_) == 0;
        const int savedErrno = errno;
        // Cleared before fail, so fail cannot close the caller's stream.
        file_ = nullptr;
        if (!flushed) {
            return fail("cannot write '" + path_ + "': " + std::strerror(savedErrno));
        }
        return true;
    }
    uint8_t size[4];
    // Patches both sizes with the final count, which needs a seekable file.
    put32(size, static_cast<uint32_t>(headerBytes - 8 + dataBytes_));
    bool ok = std::fseek(file_, riffSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    put32(size, static_cast<uint32_t>(dataBytes_));
    ok = ok && std::fseek(file_, dataSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    // Keeps the errno of a failed seek or write, since fclose may change it; if those succeeded,
    // the fclose error is reported instead.
    const int savedErrno = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok || !closed) {
        return fail("cannot write '" + path_ + "': " + std::strerror(ok ? errno : savedErrno));
    }
    return true;
}

bool writeWavFile(const std::string& path, WavFormat format, std::span<const int16_t> samples, std::string& error,
                  bool force)
{
    // Written the way every output is: whole or not at all.
    tools::OutputFile output;
    if (!output.open({path, &tools::wavFileKind, force, {}}, error))
        return false;
    WavWriter writer;
    // The exact size is announced, so close confirms that every sample was written.
    const bool written = writer.openStream(output.stream(), path, format, samples.size() * bytesPerSample) &&
                         writer.write(samples) && writer.close();
    if (!written) {
        error = writer.error();
        return false;
    }
    // Committed only after the writer closed cleanly.
    return output.commit(error);
}

}  // namespace qz5m::render
