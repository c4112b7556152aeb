// The synthesizer's byte code: a two-byte length header, packed step
// records that each begin with their opcode byte, and an End byte.
#pragma once

#include <cstdint>
#include <span>

namespace qz5m::synth {

// A program is read in place and never modified. The span's end bounds the
// walk: a program that runs out of bytes ends there as if at End.
using SynthProgram = std::span<const uint8_t>;

enum class SynthOpcode : uint8_t {
    Noise = 0x00,
    Saw = 0x01,
    Sine = 0x02,
    Square = 0x03,
    Triangle = 0x04,
    ModulatedGain = 0x05,
    ResonantLowPass = 0x06,
    Echo = 0x07,
    DriftingDelay = 0x08,
    Fold = 0x09,
    NoteSequence = 0x0A,
    TwoStageHighPass = 0x0B,
    SlotEnvelopeBase = 0x80,  // 0x81..0x88 write slots 1..8
    End = 0xFF,
};

inline constexpr int programHeaderSize = 2;
inline constexpr int samplesPerLengthUnit = 512;
inline constexpr int firstEnvelopeSlot = 1;
inline constexpr int lastEnvelopeSlot = 8;

// Record sizes, opcode byte included.
inline constexpr int noiseRecordSize = 4;
inline constexpr int oscillatorRecordSize = 8;  // Saw, Sine, Square, Triangle
inline constexpr int twoOperandRecordSize = 3;  // ModulatedGain, Echo, DriftingDelay, Fold
inline constexpr int resonantLowPassRecordSize = 6;
inline constexpr int noteSequenceRecordSize = 18;
inline constexpr int twoStageHighPassRecordSize = 11;
inline constexpr int slotEnvelopeRecordSize = 10;
inline constexpr int noteSequenceSteps = 16;

inline constexpr bool isSlotEnvelopeOpcode(uint8_t opcode)
{
    return opcode >= uint8_t(SynthOpcode::SlotEnvelopeBase) + firstEnvelopeSlot &&
           opcode <= uint8_t(SynthOpcode::SlotEnvelopeBase) + lastEnvelopeSlot;
}

// Size of the record that begins with this opcode; 0 for a byte that is no
// step (End included).
inline constexpr int recordSize(uint8_t opcode)
{
    if (isSlotEnvelopeOpcode(opcode)) {
        return slotEnvelopeRecordSize;
    }
    switch (SynthOpcode(opcode)) {
    case SynthOpcode::Noise: return noiseRecordSize;
    case SynthOpcode::Saw:
    case SynthOpcode::Sine:
    case SynthOpcode::Square:
    case SynthOpcode::Triangle: return oscillatorRecordSize;
    case SynthOpcode::ModulatedGain:
    case SynthOpcode::Echo:
    case SynthOpcode::DriftingDelay:
    case SynthOpcode::Fold: return twoOperandRecordSize;
    case SynthOpcode::ResonantLowPass: return resonantLowPassRecordSize;
    case SynthOpcode::NoteSequence: return noteSequenceRecordSize;
    case SynthOpcode::TwoStageHighPass: return twoStageHighPassRecordSize;
    default: return 0;
    }
}

// Operand readers; offsets count from the opcode byte.
inline int recordU8(const uint8_t* record, int offset) { return record[offset]; }
inline int recordS8(const uint8_t* record, int offset) { return static_cast<int8_t>(record[offset]); }
inline int recordU16(const uint8_t* record, int offset)
{
    return record[offset] | (record[offset + 1] << 8);
}

}  // namespace qz5m::synth
