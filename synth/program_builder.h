// Writes synthesizer programs as readable code: one function per step kind
// returns that step's record bytes, and program() joins them between the
// length header and End. Everything is constexpr, so the tables are plain
// bytes in the binary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/synth_program.h"

namespace qz5m::synth::build {

// Each step kind's size constant fixes its array length, so a brace list with too many bytes fails
// to compile, while a shorter one leaves the remaining bytes zero.
template <std::size_t N>
using Record = std::array<uint8_t, N>;

// Keeps only the low 8 bits, so a signed operand wraps: -1 is stored as 255 and 300 as 44.
constexpr uint8_t byte(int value) { return static_cast<uint8_t>(value & 0xFF); }
// Paired with byte(), a 16-bit operand is stored low byte first; 20884 becomes 148 then 81.
constexpr uint8_t highByte(int value) { return static_cast<uint8_t>((value >> 8) & 0xFF); }
constexpr uint8_t op(SynthOpcode opcode) { return static_cast<uint8_t>(opcode); }

// Layout read by runNoise: amplitude as a 16-bit value at offset 1, amplitude slot at offset 3.
constexpr Record<noiseRecordSize> noise(int amplitude, int amplitudeSlot)
{
    return {op(SynthOpcode::Noise), byte(amplitude), highByte(amplitude), byte(amplitudeSlot)};
}

// Offsets match readOscillator: frequency at 1 and 2, amplitude at 3 and 4, pitch slot at 5,
// amplitude slot at 6, invert at 7. Only an invert of exactly 1 flips the sign.
constexpr Record<oscillatorRecordSize> oscillator(SynthOpcode opcode, int frequency, int amplitude, int pitchSlot,
                                                  int amplitudeSlot, int invert)
{
    return {op(opcode),      byte(frequency), highByte(frequency),  byte(amplitude),
            highByte(amplitude), byte(pitchSlot), byte(amplitudeSlot), byte(invert)};
}

constexpr auto saw(int frequency, int amplitude, int pitchSlot, int amplitudeSlot, int invert)
{
    return oscillator(SynthOpcode::Saw, frequency, amplitude, pitchSlot, amplitudeSlot, invert);
}
constexpr auto sine(int frequency, int amplitude, int pitchSlot, int amplitudeSlot, int invert)
{
    return oscillator(SynthOpcode::Sine, frequency, amplitude, pitchSlot, amplitudeSlot, invert);
}
constexpr auto square(int frequency, int amplitude, int pitchSlot, int amplitudeSlot, int invert)
{
    return oscillator(SynthOpcode::Square, frequency, amplitude, pitchSlot, amplitudeSlot, invert);
}
constexpr auto triangle(int frequency, int amplitude, int pitchSlot, int amplitudeSlot, int invert)
{
    return oscillator(SynthOpcode::Triangle, frequency, amplitude, pitchSlot, amplitudeSlot, invert);
}

// Every two-operand step stores each operand in one byte, so values outside a byte wrap through
// byte().
constexpr Record<twoOperandRecordSize> modulatedGain(int depth, int slot)
{
    return {op(SynthOpcode::ModulatedGain), byte(depth), byte(slot)};
}
constexpr Record<twoOperandRecordSize> echo(int feedback, int delay)
{
    return {op(SynthOpcode::Echo), byte(feedback), byte(delay)};
}
constexpr Record<twoOperandRecordSize> driftingDelay(int offset, int drift)
{
    return {op(SynthOpcode::DriftingDelay), byte(offset), byte(drift)};
}
constexpr Record<twoOperandRecordSize> fold(int preGain, int postGain)
{
    return {op(SynthOpcode::Fold), byte(preGain), byte(postGain)};
}

// Cutoff takes two bytes but resonance only one, so the cutoff slot sits at offset 4.
constexpr Record<resonantLowPassRecordSize> resonantLowPass(int cutoff, int resonance, int cutoffSlot,
                                                            int resonanceSlot)
{
    return {op(SynthOpcode::ResonantLowPass), byte(cutoff), highByte(cutoff), byte(resonance), byte(cutoffSlot),
            byte(resonanceSlot)};
}

// Two 16-bit cutoffs each followed by an 8-bit resonance, then the four slots at offsets 7 to 10,
// in the order runTwoStageHighPass reads them.
constexpr Record<twoStageHighPassRecordSize> twoStageHighPass(int cutoff1, int resonance1, int cutoff2,
                                                              int resonance2, int cutoff1Slot, int resonance1Slot,
                                                              int cutoff2Slot, int resonance2Slot)
{
    return {op(SynthOpcode::TwoStageHighPass),
            byte(cutoff1),
            highByte(cutoff1),
            byte(resonance1),
            byte(cutoff2),
            highByte(cutoff2),
            byte(resonance2),
            byte(cutoff1Slot),
            byte(resonance1Slot),
            byte(cutoff2Slot),
            byte(resonance2Slot)};
}

// The slot has no operand byte of its own; it is added to the opcode, so slot 2 is written as
// SlotEnvelopeBase plus 2, followed by nine one-byte operands.
constexpr Record<slotEnvelopeRecordSize> slotEnvelope(int slot, int start, int attack, int hold, int decay,
                                                      int sustainTime, int sustainLevel, int release,
                                                      int peakLevel, int baseLevel)
{
    return {byte(op(SynthOpcode::SlotEnvelopeBase) + slot),
            byte(start),
            byte(attack),
            byte(hold),
            byte(decay),
            byte(sustainTime),
            byte(sustainLevel),
            byte(release),
            byte(peakLevel),
            byte(baseLevel)};
}

// Notes fill offsets 2 onward, one byte per step, matching runNoteSequence's 2 + k; 254 is a rest
// and 255 continues the previous note.
constexpr Record<noteSequenceRecordSize> noteSequence(int tempo, const std::array<uint8_t, noteSequenceSteps>& notes)
{
    Record<noteSequenceRecordSize> record{op(SynthOpcode::NoteSequence), byte(tempo)};
    for (int k = 0; k < noteSequenceSteps; ++k) {
        record[2 + k] = notes[k];
    }
    return record;
}

// Copies one step's bytes at position at and leaves at just past them, so successive calls lay the
// steps end to end.
template <std::size_t Total, std::size_t N>
constexpr void append(Record<Total>& bytes, std::size_t& at, const Record<N>& step)
{
    for (uint8_t b : step) {
        bytes[at++] = b;
    }
}

// Header, the steps in order, End.
template <std::size_t... Sizes>
constexpr auto program(int lengthUnits, const Record<Sizes>&... steps)
{
    // Size is the header, the sum of all step sizes and one End byte; the + 0 lets a program with
    // no steps still give header plus 1. Length 163 is stored as 163 then 0.
    Record<programHeaderSize + (Sizes + ... + 0) + 1> bytes{byte(lengthUnits), highByte(lengthUnits)};
    std::size_t at = programHeaderSize;
    (append(bytes, at, steps), ...);
    // After the fold, at has reached the last byte, which is left for End.
    bytes[at] = op(SynthOpcode::End);
    return bytes;
}

}  // namespace qz5m::synth::build
