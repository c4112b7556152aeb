#include "module/instrument_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "module/sample_reader.h"
#include "module/song_text.h"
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

bool refuseVorbis(int number, LoadNotes& notes)
{
    return notes.refuse("instrument " + std::to_string(number) + ": Vorbis-compressed samples are not supported");
}

// "sample 17 is", "samples 17 to 32 are".
std::string sampleRange(int first, int last)
{
    if (first == last)
        return "sample " + std::to_string(first) + " is";
    return "samples " + std::to_string(first) + " to " + std::to_string(last) + " are";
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

InstrumentHeaders readInstrumentHeaders(Instrument& instrument, InstrumentLayout& layout, int number,
                                        ByteReader& in, LoadNotes& notes)
{
    std::fill(std::begin(instrument.samples), std::end(instrument.samples), &emptySample);
    layout.skippedBytes = 0;
    const int64_t start = in.tell();
    uint8_t head[xm::instrumentCountFieldsEnd];
    if (!in.read(head, xm::instrumentCountFieldsEnd))
        return InstrumentHeaders::missing;
    const uint32_t headerSize = littleEndian32(head);
    const uint16_t sampleCount = littleEndian16(head + xm::instrumentCountFieldsEnd - 2);
    const int64_t headerEnd = start + headerSize;
    const std::string name = "instrument " + std::to_string(number);
    std::vector<std::string>* sampleNames = nullptr;
    if (SongText* text = notes.text(); text && number >= 1) {
        const auto index = static_cast<size_t>(number - 1);
        text->instruments.resize(std::max(text->instruments.size(), index + 1));
        text->samples.resize(text->instruments.size());
        text->instruments[index] = fixedWidthText(head, xm::instrumentNameOffset, xm::instrumentNameLength);
        sampleNames = &text->samples[index];
    }

    // Without samples the size is taken as given, even one too small to hold
    // the sample count (some writers store 0): the next instrument starts at
    // start + S.
    if (sampleCount == 0) {
        in.seekTo(headerEnd);
        return InstrumentHeaders::loaded;
    }
    // With samples such a header would overlap its own sample headers.
    if (headerSize < xm::instrumentCountFieldsEnd) {
        notes.refuse(name + ": its header size " + std::to_string(headerSize) + " is too small for " +
                     counted(sampleCount, "sample"));
        return InstrumentHeaders::refused;
    }

    // Fields past a header size shorter than usual are not in the file: they
    // read as 0, and the sample headers still start where the size says.
    uint8_t fields[fieldsLength] = {};
    const uint32_t present = std::min(headerSize, xm::instrumentFieldsEnd) - xm::instrumentCountFieldsEnd;
    in.read(fields, static_cast<int32_t>(present));
    unpackFields(instrument, fields);
    clampEnvelopes(instrument);
    // A header larger than what is left of the file leaves its samples out.
    in.seekTo(headerEnd);

    // Editors that allow more than 16 samples store them all; the first 16
    // are kept (a keymap entry naming a later one plays nothing) and the
    // data of the rest is skipped by the sizes their headers give.
    const int kept = std::min<int>(sampleCount, xm::maxInstrumentSamples);
    int arrived = 0;
    for (; arrived < sampleCount; ++arrived) {
        Sample scratch{};
        Sample* sample = &scratch;
        if (arrived < kept) {
            sample = new (std::nothrow) Sample{};
            if (!sample) {
                notes.outOfMemory();
                return InstrumentHeaders::refused;
            }
        }
        std::string sampleName;
        const StoredSample stored = readSampleHeader(*sample, in, sampleNames ? &sampleName : nullptr);
        if (in.failed()) {
            if (sample != &scratch)
                delete sample;
            break;
        }
        if (arrived < kept) {
            instrument.samples[arrived] = sample;
            instrument.sampleCount = arrived + 1;
            layout.kept[arrived] = stored;
            if (sampleNames)
                sampleNames->push_back(std::move(sampleName));
        } else {
            layout.skippedBytes += stored.bytes;
        }
    }
    if (in.failed() && arrived < kept)
        notes.repaired(name + " ends inside its headers: " +
                       (arrived == 0 ? "its " + counted(kept, "sample") + (kept == 1 ? " is" : " are")
                                     : sampleRange(arrived + 1, kept)) +
                       " missing: empty");
    if (sampleCount > kept)
        notes.repaired(name + " has " + std::to_string(sampleCount) + " samples: " +
                       sampleRange(kept + 1, sampleCount) + " left out (at most 16 can play)");
    return InstrumentHeaders::loaded;
}

void SampleCuts::cut(int instrumentNumber, int sampleNumber, uint64_t missingBytes, LoadNotes& notes)
{
    if (any_) {
        ++later_;
        return;
    }
    any_ = true;
    notes.repaired("sample " + std::to_string(sampleNumber) + " of instrument " + std::to_string(instrumentNumber) +
                   " ends " + counted(static_cast<long>(missingBytes), "byte") + " early");
}

void SampleCuts::finish(LoadNotes& notes) const
{
    if (later_ > 0)
        notes.repaired(later_ == 1 ? std::string("the data of the sample after it is missing from the file: empty")
                                   : "the data of the " + std::to_string(later_) +
                                         " samples after it is missing from the file: empty");
}

bool readInstrumentData(Instrument& instrument, const InstrumentLayout& layout, int number, ByteReader& in,
                        SampleCuts& cuts, LoadNotes& notes)
{
    for (int slot = 0; slot < instrument.sampleCount; ++slot) {
        const SampleDataRead read = readSampleData(*instrument.samples[slot], layout.kept[slot], in);
        switch (read.status) {
        case SampleDataStatus::complete:
            break;
        case SampleDataStatus::cutShort:
            cuts.cut(number, slot + 1, read.missingBytes, notes);
            break;
        case SampleDataStatus::vorbis:
            return refuseVorbis(number, notes);
        case SampleDataStatus::outOfMemory:
            return notes.outOfMemory();
        }
    }
    if (layout.skippedBytes > 0 && !in.failed())
        in.seekTo(in.tell() + static_cast<int64_t>(layout.skippedBytes));
    // Compressed data whose lengths the headers misstate (or leave at 0)
    // would otherwise be read as the next instrument, and play as silence.
    uint8_t next[xm::oggSearchBytes];
    const int32_t got = in.peek(next, xm::oggSearchBytes);
    if (holdsOggStream(next, got, got < xm::oggSearchBytes))
        return refuseVorbis(number, notes);
    return true;
}

void releaseInstrumentSamples(Instrument& instrument)
{
    // Slots from sampleCount on hold the shared emptySample, never released.
    for (int slot = 0; slot < instrument.sampleCount && slot < instrumentSampleSlots; ++slot) {
        Sample* sample = instrument.samples[slot];
        if (sample && sample != &emptySample) {
            delete[] sample->data;
            delete sample;
        }
        instrument.samples[slot] = &emptySample;
    }
    instrument.sampleCount = 0;
}

}  // namespace qz5m::song
