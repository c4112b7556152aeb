// The song's fifteen instrument programs and where their samples go in the
// song image. Entry k of each table belongs to the same instrument.
#pragma once

#include <array>
#include <cstdint>

#include "synth/synth_program.h"

namespace qz5m::synth {

inline constexpr int bakedProgramCount = 15;

// First sample-data byte of each instrument's single sample in the song
// image (offsets may be odd), then 0, which ends both tables.
extern const std::array<uint32_t, bakedProgramCount + 1> sampleOffsetTable;

// The programs, in the order they run.
extern const std::array<SynthProgram, bakedProgramCount> synthProgramTable;

// The instrument each program makes: 1 to 9 and 11 to 16 (instrument 10
// has an empty sample and no program).
extern const std::array<int, bakedProgramCount> bakedInstrumentTable;

}  // namespace qz5m::synth
