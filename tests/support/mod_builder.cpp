/*
 * Builds a MOD file byte by byte: a 20-byte title, 15 or 31 sample headers of 30 bytes each, song
 * length, restart byte, a 128-byte order table, the signature when there is one, then the patterns
 * and the sample data. The setters only store values and return the builder for chaining; bytes()
 * reads them all and changes nothing, so it can run again. An empty signature selects the
 * 15-sample layout.
 */
#include "tests/support/mod_builder.h"

#include <algorithm>

namespace qz5m::test {

namespace {

// Big-endian, and only the low 16 bits of value are written.
void put16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Writes exactly width bytes: shorter text is padded with zeros, longer text is cut, and a text of
// width characters gets no terminator.
void putText(std::vector<uint8_t>& out, const std::string& text, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace

ModSample ModSample::constant(int count, int8_t value)
{
    ModSample sample;
    sample.data.assign(static_cast<size_t>(count), value);
    return sample;
}

ModSample& ModSample::loop(uint16_t startWords, uint16_t lengthWords)
{
    loopStartWords = startWords;
    loopLengthWords = lengthWords;
    return *this;
}

ModBuilder& ModBuilder::signature(std::string text)
{
    signature_ = std::move(text);
    return *this;
}

ModBuilder& ModBuilder::channels(int count)
{
    channels_ = count;
    return *this;
}

ModBuilder& ModBuilder::title(std::string text)
{
    title_ = std::move(text);
    return *this;
}

ModBuilder& ModBuilder::order(std::vector<uint8_t> entries)
{
    order_ = std::move(entries);
    return *this;
}

ModBuilder& ModBuilder::restartByte(uint8_t value)
{
    restart_ = value;
    return *this;
}

ModBuilder& ModBuilder::pattern(const std::vector<ModCellAt>& cells)
{
    patterns_.push_back(cells);
    return *this;
}

ModBuilder& ModBuilder::sample(ModSample described)
{
    samples_.push_back(std::move(described));
    return *this;
}

std::vector<uint8_t> ModBuilder::bytes() const
{
    const bool soundtracker = signature_.empty();
    // With 31 slots the signature lands at offset 20 + 31 * 30 + 2 + 128 = 1080.
    const size_t sampleSlots = soundtracker ? 15 : 31;
    std::vector<uint8_t> out;
    putText(out, title_, 20);
    for (size_t i = 0; i < sampleSlots; ++i) {
        // A slot with no sample gets a zero-length header with loop length 1 and an empty name.
        const ModSample empty{{}, 0, 0, 0, 1, ""};
        const ModSample& s = i < samples_.size() ? samples_[i] : empty;
        putText(out, s.name, 22);
        // The length is stored in words: 64 data bytes are stored as 32.
        put16(out, static_cast<unsigned>(s.data.size() / 2));
        // Only the low nibble is kept, so a finetune of -1 is stored as 0x0F.
        out.push_back(static_cast<uint8_t>(s.finetune & 0x0F));
        out.push_back(s.volume);
        put16(out, s.loopStartWords);
        put16(out, s.loopLengthWords);
    }
    // Song length is one byte, the size of order_ cast down.
    out.push_back(static_cast<uint8_t>(order_.size()));
    out.push_back(restart_);
    for (size_t i = 0; i < 128; ++i)
        out.push_back(i < order_.size() ? order_[i] : 0);
    if (!soundtracker)
        putText(out, signature_, 4);
    // Writes as many patterns as the highest order entry plus one, or as pattern() was called,
    // whichever is more; order {0, 3} with one pattern writes 4, three of them empty.
    int patterns = 0;
    for (uint8_t entry : order_)
        patterns = std::max(patterns, entry + 1);
    patterns = std::max(patterns, static_cast<int>(patterns_.size()));
    for (int p = 0; p < patterns; ++p) {
        // 64 rows of channels_ cells, 4 bytes each, all zero until set.
        std::vector<uint8_t> cells(static_cast<size_t>(64 * channels_ * 4), 0);
        if (p < static_cast<int>(patterns_.size()))
            for (const ModCellAt& at : patterns_[static_cast<size_t>(p)]) {
                // Cells are stored row by row: the index is row * channels_ + channel.
                uint8_t* c = cells.data() + (at.row * channels_ + at.channel) * 4;
                // The sample number's high nibble shares byte 0 with the period's top 4 bits, and
                // its low nibble shares byte 2 with the effect; {428, 1, 0xC, 0x20} gives 0x01
                // 0xAC 0x1C 0x20.
                c[0] = static_cast<uint8_t>((at.cell.sample & 0xF0) | (at.cell.period >> 8 & 0x0F));
                c[1] = static_cast<uint8_t>(at.cell.period);
                c[2] = static_cast<uint8_t>((at.cell.sample & 0x0F) << 4 | (at.cell.effect & 0x0F));
                c[3] = at.cell.param;
            }
        out.insert(out.end(), cells.begin(), cells.end());
    }
    // Data follows only for added samples, in the order they were added, each signed byte written
    // as is.
    for (const ModSample& s : samples_)
        for (int8_t value : s.data)
            out.push_back(static_cast<uint8_t>(value));
    return out;
}

}  // namespace qz5m::test
