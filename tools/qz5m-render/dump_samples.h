// --dump-samples: the instruments as the engine makes them at start-up,
// one WAV file each.
#pragma once

#include <ostream>
#include <string>

namespace qz5m::render {

inline constexpr int instrumentSampleRate = 44100;

// Creates the directory if needed, as mkdir does: its parent must exist, so
// that a mistyped path makes no tree of folders. False with a message when
// it cannot be used.
bool prepareDirectory(const std::string& directory, std::string& error);

// File name of one instrument's dump: instrument_NN.wav.
std::string instrumentFileName(int instrument);

// Runs the fifteen programs in table order, exactly as the start-up bake
// does, from the random sequence a fresh process starts with (so the noise
// instruments get the same random values), and writes each converted
// result to directory/instrument_NN.wav (an existing file there that is
// not a WAV file is replaced only when forced). Reports one line per instrument on
// report; on failure writes one line to errors and stops. Returns the exit
// code.
int dumpSamples(const std::string& directory, bool force, std::ostream& report, std::ostream& errors);

}  // namespace qz5m::render
