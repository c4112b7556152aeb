/*
 * Writes a SongSpec as an XM image: the song header and order table, each pattern packed, then
 * each instrument's header and sample header followed by zero bytes where its 16-bit sample data
 * goes. The source dictates the layout. The first instrument header is stretched so that
 * instrument 1's data starts at its declared offset, each later instrument must then land on its
 * own declared offset, and the total must equal the declared image size; any mismatch is a
 * LayoutError. The report records packed pattern sizes, where the patterns end and the stretched
 * header size.
 */
#include "tools/songc/xm_image.h"

#include <algorithm>
#include <string_view>

namespace qz5m::songc {

namespace {

// Written at its own length with no padding, which is 17 bytes.
constexpr std::string_view identification = "Extended Module: ";
constexpr size_t songNameBytes = 20;
constexpr size_t trackerNameBytes = 20;
constexpr size_t instrumentNameBytes = 22;
constexpr size_t sampleNameBytes = 22;
constexpr uint8_t nameEnd = 0x1A;
constexpr uint16_t formatVersion = 0x0104;
constexpr uint16_t linearFlag = 0x0001;
constexpr size_t orderTableBytes = 256;
constexpr size_t keymapBytes = 96;
constexpr size_t envelopePointSlots = 12;
// A cell whose first byte has this bit set starts with a flag byte saying which fields follow;
// otherwise that byte is the note and all five bytes follow.
constexpr uint8_t packedCell = 0x80;
constexpr uint8_t hasNote = 0x01, hasInstrument = 0x02, hasVolume = 0x04, hasEffect = 0x08, hasParam = 0x10;
constexpr uint8_t envelopeOn = 0x01, envelopeSustain = 0x02, envelopeLoop = 0x04;
constexpr uint8_t sampleForwardLoop = 0x01, samplePingPongLoop = 0x02, sample16Bit = 0x10;
// The pattern header stores the packed size in 16 bits.
constexpr uint32_t maxPackedPatternBytes = 65535;

// Appends values little-endian, so u16(0x0104) gives the bytes 04 01.
class ByteWriter {
public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u16(uint16_t value) {
        u8(static_cast<uint8_t>(value));
        u8(static_cast<uint8_t>(value >> 8));
    }
    void u32(uint32_t value) {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }
    // Cuts or zero-pads the text to exactly width bytes.
    void text(std::string_view value, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < value.size() ? static_cast<uint8_t>(value[i]) : 0);
    }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void append(const std::vector<uint8_t>& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    uint32_t position() const { return static_cast<uint32_t>(bytes_.size()); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

void writeEnvelopePoints(ByteWriter& out, const EnvelopeSpec& envelope) {
    // There are always 12 slots, or 48 bytes, with unused slots zeroed, so the header size does
    // not depend on the point count.
    for (size_t i = 0; i < envelopePointSlots; ++i) {
        EnvelopePoint point = i < envelope.points.size() ? envelope.points[i] : EnvelopePoint{0, 0};
        out.u16(point.tick);
        out.u16(point.level);
    }
}

uint8_t envelopeFlags(const EnvelopeSpec& envelope) {
    // Fewer than two points leaves the envelope off; the parser produces only empty envelopes or
    // envelopes of 2 to 12 points.
    if (envelope.points.size() < 2) return 0;
    uint8_t flags = envelopeOn;
    if (envelope.sustain >= 0) flags |= envelopeSustain;
    if (envelope.loopStart >= 0) flags |= envelopeLoop;
    return flags;
}

// An unset index (-1) is stored as 0, and the flags say whether it counts.
uint8_t pointIndex(int index) { return static_cast<uint8_t>(std::max(index, 0)); }

void writeInstrumentHeader(ByteWriter& out, const InstrumentSpec& instrument, uint32_t headerSize) {
    uint32_t start = out.position();
    out.u32(headerSize);
    out.text(instrument.name, instrumentNameBytes);
    out.u8(0);   // instrument type
    out.u16(1);  // one sample
    out.u32(xmSampleHeaderSize);
    out.zeros(keymapBytes);  // every note plays sample 0
    writeEnvelopePoints(out, instrument.volumeEnvelope);
    writeEnvelopePoints(out, instrument.panningEnvelope);
    out.u8(static_cast<uint8_t>(instrument.volumeEnvelope.points.size()));
    out.u8(static_cast<uint8_t>(instrument.panningEnvelope.points.size()));
    out.u8(pointIndex(instrument.volumeEnvelope.sustain));
    out.u8(pointIndex(instrument.volumeEnvelope.loopStart));
    out.u8(pointIndex(instrument.volumeEnvelope.loopEnd));
    out.u8(pointIndex(instrument.panningEnvelope.sustain));
    out.u8(pointIndex(instrument.panningEnvelope.loopStart));
    out.u8(pointIndex(instrument.panningEnvelope.loopEnd));
    out.u8(envelopeFlags(instrument.volumeEnvelope));
    out.u8(envelopeFlags(instrument.panningEnvelope));
    out.u8(instrument.vibratoType);
    out.u8(instrument.vibratoSweep);
    out.u8(instrument.vibratoDepth);
    out.u8(instrument.vibratoRate);
    out.u16(instrument.fadeout);
    // Pads up to headerSize; for instrument 1 this padding is what moves its sample data onto the
    // declared offset.
    out.zeros(start + headerSize - out.position());  // reserved
}

void writeSampleHeader(ByteWriter& out, const InstrumentSpec& instrument) {
    // The 16-bit flag is set only for a sample that has frames. Lengths are in bytes, so frames
    // 1000 with 'loop forward 100 50' store 2000, 200 and 100.
    uint8_t type = instrument.frames > 0 ? sample16Bit : 0;
    uint32_t loopStart = 0, loopLength = 0;
    if (instrument.loop != LoopKind::none) {
        type |= instrument.loop == LoopKind::forward ? sampleForwardLoop : samplePingPongLoop;
        loopStart = instrument.loopStart * 2;
        loopLength = instrument.loopLength * 2;
    }
    out.u32(instrument.frames * 2);  // 16-bit data: two bytes a frame
    out.u32(loopStart);
    out.u32(loopLength);
    out.u8(instrument.volume);
    out.u8(static_cast<uint8_t>(instrument.finetune));
    out.u8(type);
    out.u8(instrument.panning);
    out.u8(static_cast<uint8_t>(instrument.relativeNote));
    out.u8(0);  // reserved
    out.text(instrument.name, sampleNameBytes);
}

std::string where(const InstrumentSpec& instrument) {
    return "instrument " + std::to_string(instrument.number) + " (line " + std::to_string(instrument.line) + ")";
}

}  // namespace

std::vector<uint8_t> packPattern(const PatternSpec& pattern) {
    ByteWriter out;
    for (const Cell& cell : pattern.cells) {
        // An empty cell packs to the single byte 0x80, and a cell holding only note 49 packs to
        // 0x81, 49. A cell with all five fields set is stored raw in 5 bytes, one fewer than its
        // packed form.
        bool full = cell.note != 0 && cell.instrument != 0 && cell.volume != 0 && cell.effect != 0 && cell.param != 0;
        if (full && cell.note < packedCell) {
            out.u8(cell.note);
            out.u8(cell.instrument);
            out.u8(cell.volume);
            out.u8(cell.effect);
            out.u8(cell.param);
            continue;
        }
        uint8_t flags = packedCell;
        if (cell.note) flags |= hasNote;
        if (cell.instrument) flags |= hasInstrument;
        if (cell.volume) flags |= hasVolume;
        if (cell.effect) flags |= hasEffect;
        if (cell.param) flags |= hasParam;
        out.u8(flags);
        if (cell.note) out.u8(cell.note);
        if (cell.instrument) out.u8(cell.instrument);
        if (cell.volume) out.u8(cell.volume);
        if (cell.effect) out.u8(cell.effect);
        if (cell.param) out.u8(cell.param);
    }
    return out.take();
}

std::vector<uint8_t> writeXmImage(const SongSpec& song, ImageReport& report) {
    // Instrument 1's offset anchors the layout, so at least one instrument is required.
    if (song.instruments.empty()) throw LayoutError("the song has no instruments");
    ByteWriter out;
    out.text(identification, identification.size());
    out.text(song.name, songNameBytes);
    out.u8(nameEnd);
    out.text(song.tracker, trackerNameBytes);
    out.u16(formatVersion);
    out.u32(xmHeaderSize);
    out.u16(static_cast<uint16_t>(song.order.size()));
    out.u16(static_cast<uint16_t>(song.restart));
    out.u16(static_cast<uint16_t>(song.channels));
    out.u16(static_cast<uint16_t>(song.patterns.size()));
    out.u16(static_cast<uint16_t>(song.instruments.size()));
    out.u16(song.linear ? linearFlag : 0);
    out.u16(static_cast<uint16_t>(song.speed));
    out.u16(static_cast<uint16_t>(song.bpm));
    // The order table always takes 256 bytes, zero-filled past the song's entries; the parser caps
    // the list at 256.
    for (size_t i = 0; i < orderTableBytes; ++i) out.u8(i < song.order.size() ? static_cast<uint8_t>(song.order[i]) : 0);

    report.patternPackedBytes.clear();
    for (size_t p = 0; p < song.patterns.size(); ++p) {
        std::vector<uint8_t> packed = packPattern(song.patterns[p]);
        if (packed.size() > maxPackedPatternBytes) {
            throw LayoutError("pattern " + std::to_string(p) + " packs to more than 65535 bytes");
        }
        report.patternPackedBytes.push_back(static_cast<uint32_t>(packed.size()));
        out.u32(xmPatternHeaderSize);
        out.u8(0);  // packing type
        out.u16(static_cast<uint16_t>(song.patterns[p].rows));
        out.u16(static_cast<uint16_t>(packed.size()));
        out.append(packed);
    }
    report.patternsEnd = out.position();

    const InstrumentSpec& first = song.instruments.front();
    // This is the smallest offset instrument 1's data can have: the patterns' end plus a standard
    // instrument header and the sample header. A later offset only makes the first header larger.
    // For example, patterns ending at 2000 with data declared at 2500 give a first header of 2500
    // - xmSampleHeaderSize - 2000 bytes.
    uint32_t fixedPart = report.patternsEnd + xmInstrumentHeaderSize + xmSampleHeaderSize;
    if (first.dataOffset < fixedPart) {
        throw LayoutError("the patterns end at byte " + std::to_string(report.patternsEnd) + ", " +
                          std::to_string(fixedPart - first.dataOffset) +
                          " bytes too late for instrument 1's sample data at " + std::to_string(first.dataOffset));
    }
    report.firstInstrumentHeaderSize = first.dataOffset - xmSampleHeaderSize - report.patternsEnd;

    for (const InstrumentSpec& instrument : song.instruments) {
        // Addresses are compared to pick out the first instrument; the rest use the standard
        // header size.
        uint32_t headerSize = &instrument == &first ? report.firstInstrumentHeaderSize : xmInstrumentHeaderSize;
        writeInstrumentHeader(out, instrument, headerSize);
        writeSampleHeader(out, instrument);
        // Each instrument starts where the previous one's data ends, so a wrong frame count or
        // offset shows up here, at the next instrument.
        if (out.position() != instrument.dataOffset) {
            throw LayoutError(where(instrument) + ": its sample data would start at byte " +
                              std::to_string(out.position()) + ", not at the declared " +
                              std::to_string(instrument.dataOffset));
        }
        // Reserves two zero bytes a frame where the sample data goes.
        out.zeros(static_cast<size_t>(instrument.frames) * 2);
    }
    // The last instrument's data must end exactly at the declared image size.
    if (out.position() != song.imageSize) {
        throw LayoutError("the image ends at byte " + std::to_string(out.position()) + ", not at the declared " +
                          std::to_string(song.imageSize));
    }
    return out.take();
}

}  // namespace qz5m::songc
