// The step kinds. Each takes the machine and its record (a pointer to the
// opcode byte; the walk has checked the whole record is there) and works on
// the whole sound before returning.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "synth/synth_machine.h"

namespace qz5m::synth {

// Oscillators: write scratchBuffer, then add it into outputBuffer.
void runNoise(SynthMachine& machine, const uint8_t* record);
void runSaw(SynthMachine& machine, const uint8_t* record);
void runSine(SynthMachine& machine, const uint8_t* record);
void runSquare(SynthMachine& machine, const uint8_t* record);
void runTriangle(SynthMachine& machine, const uint8_t* record);

// Processors: rework outputBuffer in place.
void runModulatedGain(SynthMachine& machine, const uint8_t* record);
void runResonantLowPass(SynthMachine& machine, const uint8_t* record);
void runEcho(SynthMachine& machine, const uint8_t* record);
void runDriftingDelay(SynthMachine& machine, const uint8_t* record);
void runFold(SynthMachine& machine, const uint8_t* record);
void runTwoStageHighPass(SynthMachine& machine, const uint8_t* record);

// Envelopes and the note sequence.
void runSlotEnvelope(SynthMachine& machine, const uint8_t* record);
void runNoteSequence(SynthMachine& machine, const uint8_t* record);

// One linear segment; times and levels in percent, n the sound's length.
// Writes only below n and within the slot's storage.
void writeEnvelopeSegment(std::span<float> slot, int startTime, int startLevel, int endTime, int endLevel,
                          int32_t n);

// The semitones of one octave from 261.63 Hz, in single precision.
extern const std::array<float, 12> noteFrequencyTable;

}  // namespace qz5m::synth
