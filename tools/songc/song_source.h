// The song as written in its source text, after parsing and arrangement:
// everything the image writer needs, in the song's own units (frames,
// 1-based channel and instrument numbers are already resolved).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz5m::songc {

// One pattern cell as the file stores it (note 97 is key off).
struct Cell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;

    bool empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
};

inline constexpr uint8_t keyOffNote = 97;
inline constexpr int highestNote = 96;

struct EnvelopePoint {
    uint16_t tick;
    uint16_t level;
};

struct EnvelopeSpec {
    std::vector<EnvelopePoint> points;  // empty: envelope off
    int sustain = -1;                   // point index, -1 none
    int loopStart = -1;                 // point indices, -1 none
    int loopEnd = -1;
};

enum class LoopKind { none, forward, pingPong };

struct InstrumentSpec {
    int number = 0;                  // 1-based
    std::string name;
    int line = 0;                    // where it was declared, for messages
    // The layout contract: where the sample data must start, and its frames.
    uint32_t dataOffset = 0;
    uint32_t frames = 0;
    // Sample header.
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    LoopKind loop = LoopKind::none;
    uint32_t loopStart = 0;          // frames
    uint32_t loopLength = 0;         // frames
    // Instrument header.
    EnvelopeSpec volumeEnvelope;
    EnvelopeSpec panningEnvelope;
    uint16_t fadeout = 0;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    // Not stored: a drum or an effect, whose notes choose a playback rate
    // rather than a pitch, so the lint does not hear them as harmony.
    bool pitched = true;
};

// Where a pattern cell came from, for the lint's messages.
struct CellOrigin {
    int line = 0;          // the line that wrote the cell's text (a track row, a hits line, a cell line)
    int placement = 0;     // the channel line that placed the track; 0 for a cell line
    bool copied = false;   // came with 'like N'
    std::string track;     // the placed track, and the row of it that holds the cell
    int trackRow = -1;
    int delay = 0;         // rows an echo placement delays it
    bool wrapped = false;  // the delay pushed it past the span's end, back to its start
};

struct PatternSpec {
    std::string name;
    int rows = 64;
    int line = 0;                     // the pattern's first line
    std::vector<Cell> cells;          // rows x channels, row-major
    std::vector<CellOrigin> origins;  // one per cell
};

// A written note that a later line of the same track or pattern wrote over.
struct Overwrite {
    int line = 0;          // the line that wrote over it
    int lostLine = 0;      // the line that wrote the lost note
    Cell lost;
    std::string where;     // "track riser row 0", "pattern 3 channel 22 row 48"
};

struct SongSpec {
    std::string name;
    std::string tracker = "songc";
    int channels = 0;
    int speed = 6;
    int bpm = 125;
    int restart = 0;
    bool linear = true;
    uint32_t imageSize = 0;          // required total size of the image
    std::vector<int> order;
    std::vector<InstrumentSpec> instruments;  // index = number - 1
    std::vector<PatternSpec> patterns;        // index = pattern number
    std::vector<Overwrite> overwrites;        // found while arranging, in source order
};

}  // namespace qz5m::songc
