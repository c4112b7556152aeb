// What the audio thread plays, row by row, for the main thread to show when
// it is heard. The audio thread computes about two seconds ahead of the
// device, so the song's own position fields say what will be heard later;
// instead, each row tick is logged with the output frame it falls on, and
// the reader takes the last row whose frame the device has reached.
//
// One writer (the player's tick listener: on the starting thread while
// start of playback fills the ring, then on the audio thread) and one
// reader; no locks, nothing allocated.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "mixer/player.h"

namespace qz5m::play {

struct RowHeard {
    int64_t frame;     // output frame of the row tick
    int32_t order;
    int32_t pattern;
    int32_t row;
    int32_t rowCount;  // rows of that pattern
};

class PositionLog {
public:
    // Writer: keeps the row, or drops it when the reader is a whole log
    // behind.
    void record(const RowHeard& row);
    // Writer: the rows logged for frame and later will not be heard after
    // all (the song changed and what was computed ahead was dropped); the
    // rows logged after this take their place.
    void recordCut(int64_t frame);
    // Reader: the last row that starts at or before frame (consuming the
    // earlier ones); none before the first row is reached.
    std::optional<RowHeard> rowAt(int64_t frame);

private:
    struct Entry {
        RowHeard row;
        bool cut;  // a cut at row.frame, not a row
    };
    static constexpr uint64_t capacity = 4096;  // rows; two seconds hold a few hundred at most
    void push(const Entry& entry);
    std::array<Entry, capacity> rows_{};
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    std::optional<RowHeard> current_;
};

// Logs every row tick the player runs into log, whatever song it plays. Set
// before playback starts; log must outlive the playback.
void logRowsOf(mix::Player& player, PositionLog& log);

}  // namespace qz5m::play
