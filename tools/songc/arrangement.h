// Tracks and patterns: a track is a named run of rows for one channel; a
// pattern places tracks on its channels (transposed, shifted, repeated,
// delayed as an echo, with forced volume, instrument or panning, with an
// instrument for the first note) and may
// start as a copy of an earlier pattern.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/songc/song_source.h"
#include "tools/songc/source_lines.h"

namespace qz5m::songc {

struct Track {
    int rows = 0;
    std::vector<Cell> cells;  // one per row
    std::vector<int> lines;   // the source line of each row's cell, 0 none
};

// The highest instrument number the cells name, and the first line that
// names it: the song must define that many instruments.
struct InstrumentUse {
    int number = 0;
    int line = 0;
};

class Arrangement {
public:
    explicit Arrangement(int channels) : channels_(channels) {}

    // Each reads the block that starts at lines[index] ("track ..." or
    // "pattern ...") up to its "end" and returns the index after it.
    size_t readTrack(const std::vector<SourceLine>& lines, size_t index);
    size_t readPattern(const std::vector<SourceLine>& lines, size_t index, std::vector<PatternSpec>& patterns);

    // The notes that later lines wrote over, in the order they were found.
    const std::vector<Overwrite>& overwrites() const { return overwrites_; }
    const InstrumentUse& highestInstrument() const { return highestInstrument_; }

private:
    void place(const SourceLine& line, const std::string& text, PatternSpec& pattern, int patternNumber, int channel);
    // Writes one pattern cell, noting a note written earlier in this pattern
    // that it replaces.
    void write(PatternSpec& pattern, int patternNumber, int channel, int row, const Cell& cell, CellOrigin origin);
    void noteInstrument(int number, int line);

    int channels_;
    std::map<std::string, Track> tracks_;
    std::vector<Overwrite> overwrites_;
    InstrumentUse highestInstrument_;
};

}  // namespace qz5m::songc
