/*
 * Turns fixture specs into two matching results. xm() serializes them to XM file bytes, and
 * module() builds the song::Module the loader should produce from those bytes, so a test can
 * compare the two. Setters only record values and return *this for chaining. pattern() sizes its
 * cells from the current channels_, so channels() must be called before it. Byte overrides such as
 * rawData, lengthBytes, loopStartBytes and the declared counts let xm() write inconsistent files,
 * and module() follows only some of them.
 */
#include "tests/support/xm_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "module/sample_reader.h"
#include "module/xm_format.h"
#include "module/xm_loader.h"

namespace qz5m::test {

namespace {

class ByteWriter {
public:
    // Little-endian: u16 writes the low byte first and u32 writes the low half first, so
    // u32(0x01020304) gives 04 03 02 01.
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    // Pads with zeros up to width, and cuts longer strings off with no terminator.
    void text(const std::string& s, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    size_t size() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
};

// Packed form: one mask byte with bit 0x80 set and bit i set for each nonzero field, then those
// fields in order. A key-off cell {97, 0, 0, 0, 0} becomes 0x81 0x61, and an empty cell becomes
// the single byte 0x80.
std::vector<uint8_t> packCells(const std::vector<song::NoteCell>& cells)
{
    std::vector<uint8_t> out;
    for (const auto& c : cells) {
        const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
        // A cell with every field present is stored unpacked (note first),
        // any other cell packed: this exercises both forms.
        const bool full = std::all_of(std::begin(fields), std::end(fields), [](uint8_t f) { return f != 0; });
        // A note of 0x80 or more cannot lead an unpacked cell, since a leading byte with its top
        // bit set is read as the mask.
        if (full && c.note < 0x80) {
            out.insert(out.end(), std::begin(fields), std::end(fields));
            continue;
        }
        uint8_t mask = 0x80;
        for (int i = 0; i < 5; ++i)
            if (fields[i])
                mask |= static_cast<uint8_t>(1u << i);
        out.push_back(mask);
        for (int i = 0; i < 5; ++i)
            if (fields[i])
                out.push_back(fields[i]);
    }
    return out;
}

uint32_t bytesPerFrame(const SampleSpec& s) { return s.sixteenBit ? 2 : 1; }

// Returns rawData verbatim when it is set. For ADPCM it writes the 16-byte table, then the indices
// two per byte with the low nibble first. Otherwise it writes each frame's difference from the
// previous one, cut to 8 or 16 bits: 16-bit frames {0, 1000, -1000} give deltas 0, 1000 and -2000,
// that is bytes 00 00 E8 03 30 F8.
std::vector<uint8_t> sampleData(const SampleSpec& s)
{
    if (s.rawData)
        return *s.rawData;
    if (s.adpcmTable) {
        std::vector<uint8_t> out(s.adpcmTable->begin(), s.adpcmTable->end());
        for (size_t k = 0; k < s.adpcmIndices.size(); k += 2)
            out.push_back(static_cast<uint8_t>((s.adpcmIndices[k] & 0x0F) |
                                               (k + 1 < s.adpcmIndices.size() ? s.adpcmIndices[k + 1] << 4 : 0)));
        return out;
    }
    std::vector<uint8_t> out;
    int previous = 0;
    for (int value : s.frames) {
        const int delta = value - previous;
        previous = value;
        out.push_back(static_cast<uint8_t>(delta));
        if (s.sixteenBit)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(delta) >> 8));
    }
    return out;
}

// The override if set, else the frame count times 1 or 2.
uint32_t lengthBytes(const SampleSpec& s)
{
    return s.lengthBytes.value_or(static_cast<uint32_t>(s.frames.size()) * bytesPerFrame(s));
}

uint8_t typeByte(const SampleSpec& s) { return static_cast<uint8_t>(s.loopBits | (s.sixteenBit ? file16Bit : 0)); }

}  // namespace

SampleSpec SampleSpec::sixteenBitFrames(std::vector<int> frames)
{
    SampleSpec s;
    s.frames = std::move(frames);
    return s;
}

SampleSpec SampleSpec::eightBitFrames(std::vector<int> frames)
{
    SampleSpec s;
    s.frames = std::move(frames);
    s.sixteenBit = false;
    return s;
}

// reserved carries the ADPCM mark. The frames are the decoded values, wrapping at 8 bits, and
// module() uses them as the expected sample.
SampleSpec SampleSpec::adpcm(std::array<int8_t, 16> table, std::vector<uint8_t> indices)
{
    SampleSpec s;
    s.sixteenBit = false;
    s.reserved = song::xm::sampleAdpcmMark;
    int8_t value = 0;
    for (uint8_t index : indices) {
        value = static_cast<int8_t>(value + table[index & 0x0F]);
        s.frames.push_back(value);
    }
    s.adpcmTable = table;
    s.adpcmIndices = std::move(indices);
    return s;
}

// start and length are in frames; xm() multiplies them by the frame size when it writes the
// header.
SampleSpec& SampleSpec::loop(uint8_t bits, uint32_t start, uint32_t length)
{
    loopBits = bits;
    loopStart = start;
    loopLength = length;
    return *this;
}

InstrumentSpec InstrumentSpec::withSample(SampleSpec sample)
{
    InstrumentSpec described;
    described.samples.push_back(std::move(sample));
    return described;
}

XmBuilder& XmBuilder::name(std::string songName)
{
    songName_ = std::move(songName);
    return *this;
}
XmBuilder& XmBuilder::channels(int count)
{
    channels_ = count;
    return *this;
}
XmBuilder& XmBuilder::speed(int ticksPerRow)
{
    speed_ = ticksPerRow;
    return *this;
}
XmBuilder& XmBuilder::bpm(int beatsPerMinute)
{
    bpm_ = beatsPerMinute;
    return *this;
}
XmBuilder& XmBuilder::linearFrequencies(bool linear)
{
    linear_ = linear;
    return *this;
}
XmBuilder& XmBuilder::restartPosition(int position)
{
    restart_ = position;
    return *this;
}
XmBuilder& XmBuilder::order(std::vector<uint8_t> entries)
{
    order_ = std::move(entries);
    return *this;
}
XmBuilder& XmBuilder::songLength(int length)
{
    songLength_ = length;
    return *this;
}
XmBuilder& XmBuilder::headerSize(uint32_t size)
{
    headerSize_ = size;
    return *this;
}

XmBuilder& XmBuilder::version(uint16_t formatVersion)
{
    version_ = formatVersion;
    return *this;
}
XmBuilder& XmBuilder::patternHeaderLength(uint32_t length)
{
    patternHeaderLength_ = length;
    return *this;
}

// Stores cells row-major, rows × channels_ with the current channel count. Throws
// std::out_of_range when a cell falls outside the pattern.
XmBuilder& XmBuilder::pattern(int rows, const std::vector<CellAt>& cells)
{
    PatternSpec p{rows, std::vector<song::NoteCell>(static_cast<size_t>(rows) * channels_), std::nullopt};
    for (const auto& at : cells) {
        if (at.row < 0 || at.row >= rows || at.channel < 0 || at.channel >= channels_)
            throw std::out_of_range("cell outside the pattern");
        p.cells[static_cast<size_t>(at.row) * channels_ + at.channel] = at.cell;
    }
    patterns_.push_back(std::move(p));
    return *this;
}

// The bytes are written as they are. module() throws on such a pattern instead of unpacking it.
XmBuilder& XmBuilder::rawPattern(int rows, std::vector<uint8_t> packed)
{
    patterns_.push_back(PatternSpec{rows, {}, std::move(packed)});
    return *this;
}

XmBuilder& XmBuilder::instrument(InstrumentSpec described)
{
    instruments_.push_back(std::move(described));
    return *this;
}

std::vector<uint8_t> XmBuilder::xm() const
{
    ByteWriter w;
    w.text(song::xm::identification, song::xm::identificationLength);
    w.text(songName_, 20);
    w.u8(0x1A);
    w.text("qz5m tests", 20);
    w.u16(version_);
    w.u32(headerSize_);
    // songLength() can declare a length that differs from the order table's size.
    w.u16(static_cast<uint32_t>(songLength_.value_or(static_cast<int>(order_.size()))));
    w.u16(static_cast<uint32_t>(restart_));
    w.u16(static_cast<uint32_t>(channels_));
    w.u16(static_cast<uint32_t>(patterns_.size()));
    w.u16(static_cast<uint32_t>(instruments_.size()));
    w.u16(linear_ ? 1 : 0);
    w.u16(static_cast<uint32_t>(speed_));
    w.u16(static_cast<uint32_t>(bpm_));
    // The order table is always written as 256 bytes and then trimmed or padded to the header size
    // below.
    for (size_t i = 0; i < 256; ++i)
        w.u8(i < order_.size() ? order_[i] : 0);
    // The header size counts from offset 60; pad or cut to it.
    const size_t headerEnd = song::xm::headerSizeOffset + static_cast<size_t>(headerSize_);
    if (w.size() < headerEnd)
        w.zeros(headerEnd - w.size());
    else
        w.bytes.resize(headerEnd);

    // Versions 0x0102 and 0x0103 put all patterns and then all sample data after every instrument
    // header. Otherwise patterns come first and each instrument's sample data follows its own
    // headers.
    const bool oldLayout = version_ == song::xm::version102 || version_ == song::xm::version103;
    const bool shortPatternHeaders = version_ == song::xm::version102;
    auto writePatterns = [&] {
        const uint32_t fieldsLength = shortPatternHeaders ? song::xm::patternHeaderLength102 : song::xm::patternHeaderLength;
        const uint32_t length = patternHeaderLength_.value_or(fieldsLength);
        for (const auto& p : patterns_) {
            const std::vector<uint8_t> packed = p.packed ? *p.packed : packCells(p.cells);
            w.u32(length);
            w.u8(0);
            // Version 0x0102 stores the row count in one byte as rows - 1, so 1 to 256 rows fit.
            if (shortPatternHeaders)
                w.u8(static_cast<uint32_t>(p.rows - 1));
            else
                w.u16(static_cast<uint32_t>(p.rows));
            w.u16(static_cast<uint32_t>(packed.size()));
            // A declared length larger than the fields is filled with zeros. A smaller one still
            // gets every field written, so only the declared length is wrong.
            if (length > fieldsLength)
                w.zeros(length - fieldsLength);
            w.append(packed);
        }
    };
    auto writeInstrumentData = [&](const InstrumentSpec& ins) {
        for (const auto& s : ins.samples)
            w.append(sampleData(s));
    };

    if (!oldLayout)
        writePatterns();
    for (const auto& ins : instruments_) {
        const size_t start = w.size();
        // An instrument with no samples defaults to ending at the count fields; otherwise the
        // usual size is used.
        const uint32_t size = ins.headerSize.value_or(ins.samples.empty() ? song::xm::instrumentCountFieldsEnd
                                                                           : song::xm::usualInstrumentHeaderSize);
        w.u32(size);
        w.text(ins.name, 22);
        w.u8(0);
        // declaredSampleCount can differ from the number of sample headers and data blocks
        // actually written.
        w.u16(ins.declaredSampleCount.value_or(static_cast<uint16_t>(ins.samples.size())));
        if (!ins.samples.empty()) {
            w.u32(song::xm::sampleHeaderLength);
            for (uint8_t k : ins.keymap)
                w.u8(k);
            // Each envelope fills song::envelopeFilePoints slots. Unused slots are zero and
            // described points beyond that count are dropped.
            for (const auto* env : {&ins.volumeEnvelope, &ins.panningEnvelope})
                for (size_t i = 0; i < song::envelopeFilePoints; ++i) {
                    const song::EnvelopePoint pt = i < env->size() ? (*env)[i] : song::EnvelopePoint{};
                    w.u16(pt.x);
                    w.u16(pt.y);
                }
            // The point counts can be overridden without changing the points written.
            w.u8(ins.volumePointCount.value_or(static_cast<uint8_t>(ins.volumeEnvelope.size())));
            w.u8(ins.panningPointCount.value_or(static_cast<uint8_t>(ins.panningEnvelope.size())));
            w.u8(ins.volumeSustain);
            w.u8(ins.volumeLoopStart);
            w.u8(ins.volumeLoopEnd);
            w.u8(ins.panningSustain);
            w.u8(ins.panningLoopStart);
            w.u8(ins.panningLoopEnd);
            w.u8(ins.volumeFlags);
            w.u8(ins.panningFlags);
            w.u8(ins.vibratoType);
            w.u8(ins.vibratoSweep);
            w.u8(ins.vibratoDepth);
            w.u8(ins.vibratoRate);
            w.u16(ins.fadeout);
        }
        // The instrument header runs to start + size; pad or cut to it. A
        // size below the count fields keeps them (writers that store such a
        // size still write the fields).
        if (w.size() < start + size)
            w.zeros(start + size - w.size());
        else
            w.bytes.resize(start + std::max(size, song::xm::instrumentCountFieldsEnd));
        // Sample headers follow the padded or cut instrument header. Loop values given in frames
        // are converted to bytes here.
        for (const auto& s : ins.samples) {
            const uint32_t unit = bytesPerFrame(s);
            w.u32(lengthBytes(s));
            w.u32(s.loopStartBytes.value_or(s.loopStart * unit));
            w.u32(s.loopLengthBytes.value_or(s.loopLength * unit));
            w.u8(s.volume);
            w.u8(static_cast<uint8_t>(s.finetune));
            w.u8(typeByte(s));
            w.u8(s.panning);
            w.u8(static_cast<uint8_t>(s.relativeNote));
            w.u8(s.reserved);
            w.text(s.name, 22);
        }
        if (!oldLayout)
            writeInstrumentData(ins);
    }
    if (oldLayout) {
        writePatterns();
        for (const auto& ins : instruments_)
            writeInstrumentData(ins);
    }
    return std::move(w.bytes);
}

namespace {

// Reproduces the loader's view of one sample: header values in frames, 8-bit frames scaled by 256
// to 16 bits, and a zeroed array of length + song::sampleExtraFrames. If both loop bits are set,
// ping-pong wins. With no loop type, or with a zero loop length, the loop becomes 0 to length and
// the type becomes none. An odd byte length is rounded down: 5 bytes of 16-bit data give 2 frames.
song::Sample* buildSample(const SampleSpec& s)
{
    auto* sample = new song::Sample{};
    const uint32_t unit = bytesPerFrame(s);
    // Header values in frames, as the loader derives them from the bytes.
    uint32_t length = lengthBytes(s) / unit;
    uint32_t loopStart = s.loopStartBytes.value_or(s.loopStart * unit) / unit;
    uint32_t loopLength = s.loopLengthBytes.value_or(s.loopLength * unit) / unit;
    uint8_t loopType = song::loopNone;
    if (s.loopBits & fileLoopForward)
        loopType = song::loopForward;
    if (s.loopBits & fileLoopPingPong)
        loopType = song::loopPingPong;
    if (loopType == song::loopNone) {
        loopStart = 0;
        loopLength = length;
    }
    if (loopLength == 0) {
        loopStart = 0;
        loopLength = length;
        loopType = song::loopNone;
    }
    sample->length = length;
    sample->loopStart = loopStart;
    sample->loopLength = loopLength;
    sample->loopType = loopType;
    sample->volume = s.volume;
    sample->finetune = s.finetune;
    sample->panning = s.panning;
    sample->relativeNote = s.relativeNote;
    sample->bitsPerSample = 16;
    if (length == 0)
        return sample;

    sample->data = new int16_t[length + song::sampleExtraFrames]();
    // Decoding stops where raw ends, and frames past that stay zero.
    if (s.rawData) {
        // Decode the stored bytes as the file holds them.
        const auto& raw = *s.rawData;
        int16_t sum = 0;
        for (uint32_t k = 0; k < length && (k + 1) * unit <= raw.size(); ++k) {
            int16_t delta = s.sixteenBit ? static_cast<int16_t>(raw[2 * k] | (raw[2 * k + 1] << 8))
                                         : static_cast<int16_t>(static_cast<int8_t>(raw[k]) * 256);
            sum = static_cast<int16_t>(sum + delta);
            sample->data[k] = sum;
        }
    } else {
        for (uint32_t k = 0; k < length && k < s.frames.size(); ++k)
            sample->data[k] = static_cast<int16_t>(s.sixteenBit ? s.frames[k] : s.frames[k] * 256);
    }
    // Called after the frames are filled in, so the guard frame follows the decoded data.
    song::writeGuardFrame(*sample);
    return sample;
}

// Keeps at most song::xm::maxInstrumentSamples samples. Slots past sampleCount point at the shared
// song::emptySample, which is not allocated here. An instrument without samples returns early,
// with its keymap and envelopes left at zero.
void buildInstrument(song::Instrument& ins, const InstrumentSpec& described)
{
    ins.sampleCount = std::min(static_cast<int32_t>(described.samples.size()), song::xm::maxInstrumentSamples);
    for (int slot = 0; slot < song::instrumentSampleSlots; ++slot)
        ins.samples[slot] = slot < ins.sampleCount ? buildSample(described.samples[slot]) : &song::emptySample;
    if (described.samples.empty())
        return;
    std::copy(described.keymap.begin(), described.keymap.end(), ins.keymap);
    for (size_t k = 0; k < described.volumeEnvelope.size() && k < song::envelopeFilePoints; ++k)
        ins.volumeEnvelope.points[k] = described.volumeEnvelope[k];
    for (size_t k = 0; k < described.panningEnvelope.size() && k < song::envelopeFilePoints; ++k)
        ins.panningEnvelope.points[k] = described.panningEnvelope[k];
    ins.volumePointCount = described.volumePointCount.value_or(static_cast<uint8_t>(described.volumeEnvelope.size()));
    ins.panningPointCount = described.panningPointCount.value_or(static_cast<uint8_t>(described.panningEnvelope.size()));
    ins.volumeSustainPoint = described.volumeSustain;
    ins.volumeLoopStart = described.volumeLoopStart;
    ins.volumeLoopEnd = described.volumeLoopEnd;
    ins.panningSustainPoint = described.panningSustain;
    ins.panningLoopStart = described.panningLoopStart;
    ins.panningLoopEnd = described.panningLoopEnd;
    // With fewer than two points, the envelope's flags are cleared.
    ins.volumeEnvelopeFlags = ins.volumePointCount < 2 ? 0 : described.volumeFlags;
    ins.panningEnvelopeFlags = ins.panningPointCount < 2 ? 0 : described.panningFlags;
    ins.vibratoType = described.vibratoType;
    ins.vibratoSweep = described.vibratoSweep;
    ins.vibratoDepth = described.vibratoDepth;
    ins.vibratoRate = described.vibratoRate;
    // The stored fadeout is doubled, 512 becoming 1024, and cut to 16 bits.
    ins.fadeout = static_cast<uint16_t>(described.fadeout << 1);
}

}  // namespace

// Pattern slots number max(patterns supplied, highest pattern in the first songLength orders + 1).
// Slots with no spec get 64 empty rows. In each cell the file's key-off note becomes
// song::keyOffNote, and instrument numbers above song::xm::highestInstrumentNumber become 0. The
// result is released through ModuleDeleter.
OwnedModule XmBuilder::module() const
{
    namespace xm = song::xm;
    OwnedModule m(new song::Module{});
    m->songLength = static_cast<int16_t>(songLength_.value_or(static_cast<int>(order_.size())));
    m->restartPosition = static_cast<int16_t>(restart_);
    m->channelCount = static_cast<int16_t>(channels_);
    m->instrumentCount = static_cast<int16_t>(instruments_.size());
    m->flags = linear_ ? song::linearFrequencies : 0;
    m->defaultSpeed = static_cast<int16_t>(speed_);
    m->defaultBpm = static_cast<int16_t>(bpm_);
    for (size_t i = 0; i < order_.size() && i < xm::orderTableLength; ++i)
        m->orderTable[i] = order_[i];
    // Fixed at 64, since xm() writes no global volume.
    m->initialGlobalVolume = 64;

    int used = 0;
    for (int i = 0; i < m->songLength && i < xm::orderTableLength; ++i)
        used = std::max(used, m->orderTable[i] + 1);
    m->usedPatternCount = used;
    m->patternSlotCount = std::max(static_cast<int>(patterns_.size()), used);
    m->patterns = new song::Pattern[m->patternSlotCount]();
    for (int p = 0; p < m->patternSlotCount; ++p) {
        song::Pattern& pattern = m->patterns[p];
        const PatternSpec* described = p < static_cast<int>(patterns_.size()) ? &patterns_[p] : nullptr;
        if (described && described->packed)
            throw std::logic_error("module() cannot unpack raw patterns; load xm() instead");
        // Patterns the file lacks are 64 empty rows.
        pattern.rowCount = described ? described->rows : xm::missingPatternRows;
        pattern.cells = new song::NoteCell[static_cast<size_t>(pattern.rowCount) * channels_]();
        if (!described)
            continue;
        std::copy(described->cells.begin(), described->cells.end(), pattern.cells);
        for (size_t c = 0; c < described->cells.size(); ++c) {
            if (pattern.cells[c].note == xm::fileKeyOffNote)
                pattern.cells[c].note = song::keyOffNote;
            if (pattern.cells[c].instrument > xm::highestInstrumentNumber)
                pattern.cells[c].instrument = 0;
        }
    }

    m->instruments = new song::Instrument[instruments_.size()]();
    for (size_t i = 0; i < instruments_.size(); ++i)
        buildInstrument(m->instruments[i], instruments_[i]);
    return m;
}

// OwnedModule's deleter, which hands the Module to song::releaseModule().
void ModuleDeleter::operator()(song::Module* m) const { song::releaseModule(m); }

}  // namespace qz5m::test
