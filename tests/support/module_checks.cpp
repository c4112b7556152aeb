/*
 * Two checks on loaded modules, each giving a text that names the first problem found, or an empty
 * string when none is. moduleInvariantFault walks a module from its header counts and zeroed
 * playback fields down through order entries, pattern cells, instruments, their sample slots,
 * sample frames and envelopes. moduleDifference compares two modules field by field, then order
 * table, pattern cells and instruments down to every sample frame. at() and firstDifference build
 * the messages, so a fault reads as a path such as "instrument 2: sample 0: loop type 5".
 */
#include "tests/support/module_checks.h"

#include <cstring>
#include <initializer_list>

#include "module/pattern_reader.h"
#include "module/xm_format.h"
#include "sequencer/sequencer.h"

namespace qz5m::test {

namespace {

namespace xm = song::xm;

// at("slot", 5) yields "slot 5: ".
std::string at(const char* what, long index) { return std::string(what) + " " + std::to_string(index) + ": "; }

// Checks the sustain and loop indices against the points in use, and that points past the twelfth
// are all zero, though the envelope can hold envelopeCapacity of them.
std::string envelopeFault(const song::Envelope& envelope, uint8_t count, uint8_t flags, uint8_t sustain,
                          uint8_t loopStart, uint8_t loopEnd)
{
    if (count > xm::maxEnvelopePoints)
        return "more than 12 points in use";
    // An envelope with 0 or 1 points must have no flag set at all.
    if (count < 2 && flags != 0)
        return "switched on with fewer than 2 points";
    // Indices count from 0: with 4 points a sustain point of 3 passes and 4 fails.
    if ((flags & song::envelopeSustain) && sustain >= count)
        return "sustain point beyond the points in use";
    if ((flags & song::envelopeLoop) && (loopStart >= count || loopEnd >= count))
        return "loop point beyond the points in use";
    for (int k = xm::maxEnvelopePoints; k < song::envelopeCapacity; ++k)
        if (envelope.points[k].x != 0 || envelope.points[k].y != 0)
            return "a point after the twelfth is not zero";
    return {};
}

std::string sampleFault(const song::Sample& s)
{
    if (s.bitsPerSample != 16)
        return "not 16-bit";
    if (s.loopType != song::loopNone && s.loopType != song::loopForward && s.loopType != song::loopPingPong)
        return "loop type " + std::to_string(s.loopType);
    // Without a loop, loop start must be 0 and loop length the whole sample.
    if (s.loopType == song::loopNone && (s.loopStart != 0 || s.loopLength != s.length))
        return "no loop, but loop start or length set";
    if (s.loopType != song::loopNone && s.loopLength == 0)
        return "looping with loop length 0";
    // Summed in 64 bits, so a large start and length cannot wrap round and hide an end past the
    // sample.
    const uint64_t loopEnd = uint64_t{s.loopStart} + s.loopLength;
    if (loopEnd > s.length)
        return "loop ends past the sample";
    if ((s.data == nullptr) != (s.length == 0))
        return "data does not match the length";
    if (!s.data)
        return {};
    // volatile keeps the loop from being dropped, so every one of the length frames is read and a
    // sanitizer sees a buffer that is too short.
    volatile int32_t sum = 0;  // reads every frame
    for (uint32_t k = 0; k < s.length; ++k)
        sum = sum + s.data[k];
    // The frame at loopEnd must repeat the frame that playback continues with: loop start for a
    // forward loop, the last loop frame for ping-pong; a forward loop with start 10 and length 20
    // needs data[30] == data[10].
    int16_t guard = 0;
    if (s.loopType == song::loopForward)
        guard = s.data[s.loopStart];
    else if (s.loopType == song::loopPingPong)
        guard = s.data[loopEnd - 1];
    if (s.loopType != song::loopNone && s.data[loopEnd] != guard)
        return "wrong guard frame";
    // The sampleExtraFrames frames after length must all be zero, except the guard frame when the
    // loop ends at the sample's end.
    for (uint32_t k = s.length; k < s.length + song::sampleExtraFrames; ++k)
        if (s.data[k] != 0 && !(s.loopType != song::loopNone && k == loopEnd))
            return "extra frame " + std::to_string(k - s.length) + " not zero";
    return {};
}

std::string instrumentFault(const song::Instrument& ins)
{
    if (ins.sampleCount < 0 || ins.sampleCount > xm::maxInstrumentSamples)
        return "sample count " + std::to_string(ins.sampleCount);
    // Every slot must be non-null: slots below sampleCount hold real samples, and every slot at or
    // past it points to the shared emptySample.
    for (int slot = 0; slot < song::instrumentSampleSlots; ++slot) {
        const song::Sample* s = ins.samples[slot];
        if (!s)
            return at("slot", slot) + "null";
        if ((slot >= ins.sampleCount) != (s == &song::emptySample))
            return at("slot", slot) + "emptySample misplaced";
        if (slot < ins.sampleCount)
            if (std::string fault = sampleFault(*s); !fault.empty())
                return at("sample", slot) + fault;
    }
    if (auto f = envelopeFault(ins.volumeEnvelope, ins.volumePointCount, ins.volumeEnvelopeFlags,
                               ins.volumeSustainPoint, ins.volumeLoopStart, ins.volumeLoopEnd);
        !f.empty())
        return "volume envelope " + f;
    if (auto f = envelopeFault(ins.panningEnvelope, ins.panningPointCount, ins.panningEnvelopeFlags,
                               ins.panningSustainPoint, ins.panningLoopStart, ins.panningLoopEnd);
        !f.empty())
        return "panning envelope " + f;
    return {};
}

std::string patternFault(const song::Pattern& pattern, int channels)
{
    if (!pattern.cells)
        return "no cells";
    if (pattern.rowCount < 1 || pattern.rowCount > xm::maxPatternRows)
        return "row count " + std::to_string(pattern.rowCount);
    // rowCount times channels cells, counted in long; they are read as one contiguous array.
    const long cells = long{pattern.rowCount} * channels;
    for (long c = 0; c < cells; ++c) {
        // No loaded cell may hold xm::fileKeyOffNote, which the message reports as note 97.
        if (pattern.cells[c].note == xm::fileKeyOffNote)
            return at("cell", c) + "note 97";
        if (pattern.cells[c].instrument > xm::highestInstrumentNumber)
            return at("cell", c) + "instrument above 128";
    }
    return {};
}

}  // namespace

std::string moduleInvariantFault(const song::Module& m)
{
    // The checks run in order and stop at the first fault, so counts are checked before they are
    // used as loop bounds below.
    if (m.songLength < 1 || m.songLength > xm::maxSongLength)
        return "song length " + std::to_string(m.songLength);
    if (m.restartPosition < 0 || m.restartPosition >= m.songLength)
        return "restart position " + std::to_string(m.restartPosition);
    if (m.channelCount < 1 || m.channelCount > xm::maxChannels)
        return "channel count " + std::to_string(m.channelCount);
    if (m.instrumentCount < 0 || m.instrumentCount > xm::maxInstruments)
        return "instrument count " + std::to_string(m.instrumentCount);
    // A freshly loaded module must have initial global volume 64 and sequencerTick as its tick
    // callback.
    if (m.initialGlobalVolume != 64 || m.tickCallback != &seq::sequencerTick)
        return "initial global volume or tick callback";
    // Every listed playback field, speed and bpm included, must still be 0 after loading.
    if (m.samplesToNextTick || m.samplesPerTick || m.globalVolume || m.globalVolumeSlide || m.tick || m.speed ||
        m.bpm || m.row || m.order || m.patternDelayTicks || m.nextRow || m.nextOrder)
        return "a playback field is not 0";
    // usedPatternCount must match a recount by countUsedPatterns and fit in the slots, which may
    // not exceed xm::maxFilePatterns.
    if (m.usedPatternCount != song::countUsedPatterns(m) || m.patternSlotCount < m.usedPatternCount ||
        m.patternSlotCount > xm::maxFilePatterns)
        return "used patterns " + std::to_string(m.usedPatternCount) + ", slots " +
               std::to_string(m.patternSlotCount);
    if (!m.patterns || !m.instruments)
        return "no pattern or instrument array";
    // Only the first songLength order entries are checked.
    for (int i = 0; i < m.songLength; ++i)
        if (m.orderTable[i] >= m.patternSlotCount)
            return at("order entry", i) + "names a missing pattern";
    // Every slot is checked, whether an order entry names it or not.
    for (int p = 0; p < m.patternSlotCount; ++p)
        if (std::string fault = patternFault(m.patterns[p], m.channelCount); !fault.empty())
            return at("pattern", p) + fault;
    for (int i = 0; i < m.instrumentCount; ++i)
        if (std::string fault = instrumentFault(m.instruments[i]); !fault.empty())
            return at("instrument", i) + fault;
    return {};
}

namespace {

// Both values are widened to int64_t, so fields of any integer type compare and print alike.
struct FieldPair {
    const char* name;
    int64_t a;
    int64_t b;
};

// Stops at the first unequal pair in list order, giving for instance "length 100 != 98".
std::string firstDifference(std::initializer_list<FieldPair> fields)
{
    for (const FieldPair& f : fields)
        if (f.a != f.b)
            return std::string(f.name) + " " + std::to_string(f.a) + " != " + std::to_string(f.b);
    return {};
}

std::string sampleDifference(const song::Sample& a, const song::Sample& b)
{
    if (std::string d = firstDifference({
            {"length", a.length, b.length},
            {"loopStart", a.loopStart, b.loopStart},
            {"loopLength", a.loopLength, b.loopLength},
            {"volume", a.volume, b.volume},
            {"finetune", a.finetune, b.finetune},
            {"panning", a.panning, b.panning},
            {"bitsPerSample", a.bitsPerSample, b.bitsPerSample},
            {"loopType", a.loopType, b.loopType},
            {"relativeNote", a.relativeNote, b.relativeNote},
        });
        !d.empty())
        return d;
    // A null on both sides passes, and the frame loop below is then skipped.
    if ((a.data == nullptr) != (b.data == nullptr))
        return "data null on one side only";
    // Lengths already match here; the extra frames past length are compared too, so guard frames
    // must match as well.
    for (uint32_t k = 0; a.data && k < a.length + song::sampleExtraFrames; ++k)
        if (a.data[k] != b.data[k])
            return at("frame", k) + std::to_string(a.data[k]) + " != " + std::to_string(b.data[k]);
    return {};
}

std::string instrumentDifference(const song::Instrument& a, const song::Instrument& b)
{
    if (a.sampleCount != b.sampleCount)
        return "sampleCount";
    if (std::memcmp(a.keymap, b.keymap, sizeof a.keymap) != 0)
        return "keymap";
    // The whole envelope is compared byte for byte, points past the count in use included.
    if (std::memcmp(&a.volumeEnvelope, &b.volumeEnvelope, sizeof a.volumeEnvelope) != 0)
        return "volume envelope points";
    if (std::memcmp(&a.panningEnvelope, &b.panningEnvelope, sizeof a.panningEnvelope) != 0)
        return "panning envelope points";
    if (std::string d = firstDifference({
            {"volumePointCount", a.volumePointCount, b.volumePointCount},
            {"panningPointCount", a.panningPointCount, b.panningPointCount},
            {"volumeSustainPoint", a.volumeSustainPoint, b.volumeSustainPoint},
            {"volumeLoopStart", a.volumeLoopStart, b.volumeLoopStart},
            {"volumeLoopEnd", a.volumeLoopEnd, b.volumeLoopEnd},
            {"panningSustainPoint", a.panningSustainPoint, b.panningSustainPoint},
            {"panningLoopStart", a.panningLoopStart, b.panningLoopStart},
            {"panningLoopEnd", a.panningLoopEnd, b.panningLoopEnd},
            {"volumeEnvelopeFlags", a.volumeEnvelopeFlags, b.volumeEnvelopeFlags},
            {"panningEnvelopeFlags", a.panningEnvelopeFlags, b.panningEnvelopeFlags},
            {"vibratoType", a.vibratoType, b.vibratoType},
            {"vibratoSweep", a.vibratoSweep, b.vibratoSweep},
            {"vibratoDepth", a.vibratoDepth, b.vibratoDepth},
            {"vibratoRate", a.vibratoRate, b.vibratoRate},
            {"fadeout", a.fadeout, b.fadeout},
        });
        !d.empty())
        return d;
    for (int slot = 0; slot < song::instrumentSampleSlots; ++slot) {
        const song::Sample* sa = a.samples[slot];
        const song::Sample* sb = b.samples[slot];
        // Both slots must be non-null and agree on being emptySample; two emptySample slots still
        // go through the sample comparison.
        if (!sa || !sb || (sa == &song::emptySample) != (sb == &song::emptySample))
            return at("slot", slot) + "null or emptySample on one side only";
        if (std::string d = sampleDifference(*sa, *sb); !d.empty())
            return at("sample", slot) + d;
    }
    return {};
}

}  // namespace

std::string moduleDifference(const song::Module& a, const song::Module& b)
{
    if (std::string d = firstDifference({
            {"songLength", a.songLength, b.songLength},
            {"restartPosition", a.restartPosition, b.restartPosition},
            {"channelCount", a.channelCount, b.channelCount},
            {"usedPatternCount", a.usedPatternCount, b.usedPatternCount},
            {"patternSlotCount", a.patternSlotCount, b.patternSlotCount},
            {"instrumentCount", a.instrumentCount, b.instrumentCount},
            {"flags", a.flags, b.flags},
            {"defaultSpeed", a.defaultSpeed, b.defaultSpeed},
            {"defaultBpm", a.defaultBpm, b.defaultBpm},
            {"initialGlobalVolume", a.initialGlobalVolume, b.initialGlobalVolume},
        });
        !d.empty())
        return d;
    // The whole order table is compared, entries past songLength included.
    if (std::memcmp(a.orderTable, b.orderTable, sizeof a.orderTable) != 0)
        return "order table";
    // Pattern slot and channel counts already match, so both arrays are walked to the same count
    // and compared over the same byte count.
    for (int p = 0; p < a.patternSlotCount; ++p) {
        const song::Pattern& pa = a.patterns[p];
        const song::Pattern& pb = b.patterns[p];
        if (pa.rowCount != pb.rowCount)
            return at("pattern", p) + "row count " + std::to_string(pa.rowCount) + " != " +
                   std::to_string(pb.rowCount);
        const size_t bytes = static_cast<size_t>(pa.rowCount) * a.channelCount * sizeof(song::NoteCell);
        if ((pa.cells == nullptr) != (pb.cells == nullptr) ||
            (pa.cells && std::memcmp(pa.cells, pb.cells, bytes) != 0))
            return at("pattern", p) + "cells";
    }
    for (int i = 0; i < a.instrumentCount; ++i)
        if (std::string d = instrumentDifference(a.instruments[i], b.instruments[i]); !d.empty())
            return at("instrument", i) + d;
    return {};
}

}  // namespace qz5m::test
