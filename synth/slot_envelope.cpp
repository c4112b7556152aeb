// SlotEnvelope: five linear segments (attack, hold, decay, sustain,
// release) written into one of the slots 1 to 8 for later steps to read.
#include <algorithm>

#include "synth/synth_numbers.h"
#include "synth/synth_steps.h"

namespace qz5m::synth {

void writeEnvelopeSegment(std::span<float> slot, int startTime, int startLevel, int endTime, int endLevel,
                          int32_t n)
{
    constexpr int lastStartTime = 100;
    // Starting past the end of the sound skips the segment whole.
    if (startTime > lastStartTime) {
        return;
    }
    const int duration = endTime - startTime;
    if (duration == 0) {
        return;
    }
    const double length = (duration * double(hundredth)) * n;
    const float lengthF = static_cast<float>(length);
    // Start and count come from different products and roundings; that
    // decides whether neighbouring segments meet, overlap or leave a gap.
    const int64_t first = truncToInt((n * double(hundredth)) * startTime);
    if (length == 0.0) {
        return;
    }
    const float slope = static_cast<float>((endLevel - startLevel) * double(hundredth) / length);
    double level = startLevel * double(hundredth);
    const int64_t count = truncToInt(lengthF);
    const int64_t stop = std::min<int64_t>(n, static_cast<int64_t>(slot.size()));
    for (int64_t index = first; index < first + count; ++index) {
        if (index >= stop) {
            break;
        }
        if (index >= 0) {
            slot[static_cast<std::size_t>(index)] = static_cast<float>(level);
        }
        level += slope;
    }
}

void runSlotEnvelope(SynthMachine& machine, const uint8_t* record)
{
    const int32_t n = machine.sampleLength;
    const auto storage = machine.slots.writableSlot(record[0] - uint8_t(SynthOpcode::SlotEnvelopeBase), n);
    if (!storage) {
        machine.outOfMemory = true;
        return;
    }
    const std::span<float> slot = *storage;
    const int start = recordU8(record, 1);
    const int attack = recordU8(record, 2);
    const int hold = recordS8(record, 3);
    const int decay = recordS8(record, 4);
    const int sustainTime = recordS8(record, 5);
    const int sustainLevel = recordS8(record, 6);
    const int release = recordS8(record, 7);
    const int peakLevel = recordS8(record, 8);
    const int baseLevel = recordS8(record, 9);

    const int t1 = start;
    const int t2 = t1 + attack;
    const int t3 = t2 + hold;
    const int t4 = t3 + decay;
    const int t5 = t4 + sustainTime;
    const int t6 = t5 + release;
    // Later segments overwrite earlier ones where negative durations make
    // them overlap.
    writeEnvelopeSegment(slot, t1, baseLevel, t2, peakLevel, n);
    writeEnvelopeSegment(slot, t2, peakLevel, t3, peakLevel, n);
    writeEnvelopeSegment(slot, t3, peakLevel, t4, sustainLevel, n);
    writeEnvelopeSegment(slot, t4, sustainLevel, t5, sustainLevel, n);
    writeEnvelopeSegment(slot, t5, sustainLevel, t6, baseLevel, n);
}

}  // namespace qz5m::synth
