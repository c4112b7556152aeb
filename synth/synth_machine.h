// The interpreter: its working memory and the walk over a program's
// records. One program runs at a time; every run gets a fresh machine.
#pragma once

#include <cstdint>

#include "synth/heap_array.h"
#include "synth/random_sequence.h"
#include "synth/slot_bank.h"
#include "synth/synth_program.h"

namespace qz5m::synth {

struct SynthMachine {
    SlotBank slots;
    HeapArray<float> outputBuffer;   // the sound being built
    HeapArray<float> scratchBuffer;  // each oscillator's own signal
    int32_t sampleLength = 0;        // only NoteSequence changes it
    int32_t headerLength = 0;        // 512 * lengthUnits, fixed for the run
    bool outOfMemory = false;        // ends the walk; the result is empty
    RandomSequence random;           // the noise's values, carried from program to program

    // Clears everything for a sound of this many samples; false (and
    // outOfMemory) when memory runs out.
    bool start(int32_t length);

    // Reads of the sound outside 0..sampleLength-1 give silence.
    float outputAt(int64_t index) const
    {
        return index >= 0 && index < sampleLength ? outputBuffer[static_cast<std::size_t>(index)] : 0.0f;
    }
};

// What a program leaves: its first resultLength samples are the sound.
struct SynthResult {
    HeapArray<float> outputBuffer;
    int32_t resultLength = 0;
};

// Runs the program from its header to End, drawing the noise's values from
// random (which moves on by what it drew). The walk stops early, as if at
// End, at a byte that is no opcode, at a record cut short by the end of the
// program, and at the program's end; the result is empty if memory ran out.
SynthResult runSynthProgram(SynthProgram program, RandomSequence& random);
// A program on its own: its noise draws from the sequence's first value.
SynthResult runSynthProgram(SynthProgram program);

// Runs one step on the record that begins at its opcode byte. The caller
// guarantees the whole record is readable.
void runStep(SynthMachine& machine, const uint8_t* record);

// outputBuffer[k] += scratchBuffer[k] for every sample; each oscillator's
// last action.
void mixScratchIntoOutput(SynthMachine& machine);

}  // namespace qz5m::synth
