// From a program to 16-bit samples in the song image: running it,
// converting the result and delta-coding it at its offset.
#pragma once

#include <cstdint>
#include <span>

#include "synth/heap_array.h"
#include "synth/random_sequence.h"
#include "synth/synth_program.h"

namespace qz5m::synth {

// Clamps to +-32767 (so -32768 never occurs), then truncates toward zero.
// NaN, which only an out-of-range filter record can produce, becomes 0.
int16_t convertSample(float value);

// Runs one program and converts its result; empty when the program yields
// nothing (or memory ran out). Both the bake and the tools use this, so
// they hear the same samples. The noise draws from random, which moves on.
HeapArray<int16_t> renderProgramPcm(SynthProgram program, RandomSequence& random);

// Writes the samples as 16-bit little-endian differences (the first sample
// as itself), byte by byte so any offset works. The caller guarantees
// 2 * pcm.size() bytes at destination.
void writeDeltaCoded(uint8_t* destination, std::span<const int16_t> pcm);

// Runs programs[k] for k = 0, 1, ... while offsets[k] != 0 (and entries
// remain in both tables), in that order, on one random sequence from its
// first value, and delta-codes each result into the image at offsets[k]. A
// result that would not fit wholly inside the image is not written; its
// program still runs so that the programs after it draw the same random
// values.
void renderProgramsIntoImage(std::span<uint8_t> image, std::span<const uint32_t> offsets,
                             std::span<const SynthProgram> programs);

}  // namespace qz5m::synth
