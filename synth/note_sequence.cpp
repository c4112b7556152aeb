// NoteSequence: replaces the sound by a 16-step melody; each step replays
// the sound from its start at the rate of one note.
#include <cmath>
#include <utility>

#include "synth/synth_numbers.h"
#include "synth/synth_steps.h"

namespace qz5m::synth {

const std::array<float, 12> noteFrequencyTable = {261.63f, 277.18f, 293.66f, 311.13f, 329.63f, 349.23f,
                                                  369.99f, 392.00f, 415.30f, 440.00f, 466.16f, 493.88f};

namespace {

constexpr int restNote = 254;
constexpr int continueNote = 255;
constexpr int samplesPerMinute = 44100 * 60;

}  // namespace

void runNoteSequence(SynthMachine& machine, const uint8_t* record)
{
    const int tempo = recordU8(record, 1);
    // Tempo 0 has no sixteenth note: the step leaves the sound as it is.
    if (tempo == 0) {
        return;
    }
    const int32_t stepLength = samplesPerMinute / (4 * tempo);
    const int32_t newLength = noteSequenceSteps * stepLength;
    HeapArray<float> sequence = HeapArray<float>::zeroed(static_cast<std::size_t>(newLength));
    if (sequence.empty()) {
        machine.outOfMemory = true;
        return;
    }
    const int32_t n = machine.sampleLength;
    float pos = 0.0f;
    float rate = 0.0f;
    // A continue before any note or rest has no rate to continue with; it
    // stays silent until a note or rest sets one.
    bool hasRate = false;
    for (int k = 0; k < noteSequenceSteps; ++k) {
        const int note = recordU8(record, 2 + k);
        bool silent = note == restNote;
        if (note != continueNote) {
            pos = 0.0f;
            const double octave = std::trunc(std::pow(2.0, note / 12));
            const float f = static_cast<float>(octave * double(noteFrequencyTable[note % 12]));
            rate = static_cast<float>(double(f) / (std::pow(2.0, 5) * 440.0));
            hasRate = true;
        } else if (!hasRate) {
            silent = true;
        }
        float* target = sequence.data() + static_cast<std::size_t>(k) * stepLength;
        for (int32_t j = 0; j < stepLength; ++j) {
            if (silent) {
                target[j] = 0.0f;
                continue;
            }
            target[j] = machine.outputAt(truncToInt(pos));
            pos = static_cast<float>(double(rate) + double(pos));
            if (double(pos) >= double(n)) {
                silent = true;  // for the rest of this step only
            }
        }
    }
    // The old buffers go before the new scratch is made.
    machine.outputBuffer.reset();
    machine.scratchBuffer.reset();
    machine.outputBuffer = std::move(sequence);
    machine.scratchBuffer = HeapArray<float>::zeroed(static_cast<std::size_t>(newLength));
    if (machine.scratchBuffer.empty()) {
        machine.outOfMemory = true;
    }
    machine.sampleLength = newLength;
}

}  // namespace qz5m::synth
