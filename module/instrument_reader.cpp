#include "module/instrument_reader.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstring>
#include <new>

#include "module/sample_reader.h"
#include "module/xm_format.h"

namespace qz5m::song {

namespace {

// Offsets within the part of the header that follows the sample count
// (which ends at instrument offset 29).
enum FieldOffset : size_t {
    keymapOffset = 4,  // after the unused sample header size
    volumeEnvelopeOffset = 100,
    panningEnvelopeOffset = 148,
    pointCountsOffset = 196,  // the 14 single bytes through vibratoRate
    fadeoutOffset = 210,
    fieldsLength = 212,
};
static_assert(xm::instrumentCountFieldsEnd + fieldsLength == xm::instrumentFieldsEnd);

void unpackEnvelope(Envelope& envelope, const uint8_t* bytes)
{
    for (int k = 0; k < xm::maxEnvelopePoints; ++k) {
        envelope.points[k].x = littleEndian16(bytes + 4 * k);
        envelope.points[k].y = littleEndian16(bytes + 4 * k + 2);
    }
}

void unpackFields(Instrument& instrument, const uint8_t* fields)
{
    std::memcpy(instrument.keymap, fields + keymapOffset, keymapNotes);
    unpackEnvelope(instrument.volumeEnvelope, fields + volumeEnvelopeOffset);
    unpackEnvelope(instrument.panningEnvelope, fields + panningEnvelopeOffset);
    const uint8_t* b = fields + pointCountsOffset;
    instrument.volumePointCount = b[0];
    instrument.panningPointCount = b[1];
    instrument.volumeSustainPoint = b[2];
    instrument.volumeLoopStart = b[3];
    instrument.volumeLoopEnd = b[4];
    instrument.panningSustainPoint = b[5];
    instrument.panningLoopStart = b[6];
    instrument.panningLoopEnd = b[7];
    instrument.volumeEnvelopeFlags = b[8];
    instrument.panningEnvelopeFlags = b[9];
    instrument.vibratoType = b[10];
    instrument.vibratoSweep = b[11];
    instrument.vibratoDepth = b[12];
    instrument.vibratoRate = b[13];
    instrument.fadeout = static_cast<uint16_t>(littleEndian16(fields + fadeoutOffset) << 1);
}

void clampEnvelope(uint8_t& pointCount, uint8_t& flags, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd)
{
    pointCount = std::min<uint8_t>(pointCount, xm::maxEnvelopePoints);
    if (pointCount < 2)
        flags = 0;
    if (sustain >= pointCount)
        flags &= static_cast<uint8_t>(~envelopeSustain);
    if (loopStart >= pointCount || loopEnd >= pointCount)
        flags &= static_cast<uint8_t>(~envelopeLoop);
}

}  // namespace

void clampEnvelopes(Instrument& instrument)
{
    Instrument& i = instrument;
    clampEnvelope(i.volumePointCount, i.volumeEnvelopeFlags, i.volumeSustainPoint, i.volumeLoopStart,
                  i.volumeLoopEnd);
    clampEnvelope(i.panningPointCount, i.panningEnvelopeFlags, i.panningSustainPoint, i.panningLoopStart,
                  i.panningLoopEnd);
}

bool readInstrument(Instrument& instrument, ByteReader& in)
{
    const int64_t start = in.tell();
    const uint32_t headerSize = in.u32();
    in.skip(xm::instrumentNameAndType);
    const uint16_t sampleCount = in.u16();
    // A header too short to hold the sample count is not an instrument.
    if (in.failed() || headerSize < xm::instrumentCountFieldsEnd || sampleCount > xm::maxInstrumentSamples)
        return false;
    instrument.sampleCount = sampleCount;
    const int64_t headerEnd = start + headerSize;

    if (sampleCount == 0) {
        std::fill(std::begin(instrument.samples), std::end(instrument.samples), &emptySample);
        in.seekTo(headerEnd);
        return !in.failed();
    }

    // Fields past a header size shorter than usual are not in the file: they
    // read as 0, and the sample headers still start where the size says.
    uint8_t fields[fieldsLength] = {};
    const uint32_t present = std::min(headerSize, xm::instrumentFieldsEnd) - xm::instrumentCountFieldsEnd;
    in.read(fields, static_cast<int32_t>(present));
    unpackFields(instrument, fields);
    clampEnvelopes(instrument);
    in.seekTo(headerEnd);

    for (int slot = 0; slot < sampleCount; ++slot) {
        instrument.samples[slot] = new (std::nothrow) Sample{};
        if (!instrument.samples[slot])
            return false;
        readSampleHeader(*instrument.samples[slot], in);
    }
    for (int slot = sampleCount; slot < instrumentSampleSlots; ++slot)
        instrument.samples[slot] = &emptySample;
    if (in.failed())
        return false;
    for (int slot = 0; slot < sampleCount; ++slot)
        if (!readSampleData(*instrument.samples[slot], in))
            return false;
    return true;
}

}  // namespace qz5m::song
