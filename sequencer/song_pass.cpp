#include "sequencer/song_pass.h"

#include <algorithm>

#include "sequencer/channel.h"
#include "sequencer/pattern_access.h"
#include "sequencer/sequencer.h"

namespace qz5m::seq {

namespace {

constexpr int orderPositions = 256;
constexpr int rowsPerPattern = 256;
constexpr uint8_t extendedEffect = 14;
constexpr uint8_t patternLoopCommand = 0x6;

std::size_t rowIndex(int32_t order, int32_t row)
{
    return static_cast<std::size_t>(order) * rowsPerPattern + static_cast<std::size_t>(row);
}

// Before a row tick: whether the row just played sends the song back within
// its pattern by its own pattern loop. The row step leaves the next order at
// -1 then, the next row at the loop's start, and a channel of that row
// holding E6x with a count still running and that start.
bool loopsBack(const mix::Player& player)
{
    const song::Module& module = *player.module;
    if (module.nextOrder != -1 || module.nextRow < 0 || module.nextRow > module.row)
        return false;
    const song::NoteCell* cells = currentRowCells(module);
    if (!cells)
        return false;
    const int count = playingChannels(module);
    for (int c = 0; c < count; ++c) {
        const song::NoteCell& cell = cells[c];
        const Channel& channel = player.channels[c];
        if (cell.effect == extendedEffect && (cell.param >> 4) == patternLoopCommand && (cell.param & 0x0F) != 0 &&
            channel.patternLoopCount != 0 && channel.patternLoopRow == module.nextRow)
            return true;
    }
    return false;
}

}  // namespace

PassTracker::PassTracker() : played_(new Played[static_cast<std::size_t>(orderPositions) * rowsPerPattern]{}) {}

void PassTracker::restart()
{
    // Pass numbers tell rows of this pass from older ones; 0 is none.
    if (++pass_ == 0) {
        std::fill_n(played_.get(), static_cast<std::size_t>(orderPositions) * rowsPerPattern, Played{});
        pass_ = 1;
    }
    rows_ = 0;
}

void PassTracker::reset()
{
    restart();
    loopPending_ = false;
}

std::optional<PassTracker::Return> PassTracker::heard(const mix::Player& player, bool rowTick, int64_t frame)
{
    const song::Module& module = *player.module;
    const bool loopedBack = loopPending_;
    const int32_t loopOrder = pendingOrder_;
    const int32_t loopEnd = pendingRow_;
    // What the next row tick will find: the state after this tick is the
    // state before it.
    loopPending_ = loopsBack(player);
    pendingOrder_ = module.order;
    pendingRow_ = module.row;
    if (!rowTick)
        return std::nullopt;
    const bool inRange =
        module.order >= 0 && module.order < orderPositions && module.row >= 0 && module.row < rowsPerPattern;
    // The body of a loop that just went back plays again.
    if (loopedBack && inRange && module.order == loopOrder) {
        for (int32_t row = std::max(module.row, 0); row <= loopEnd && row < rowsPerPattern; ++row) {
            Played& entry = played_[rowIndex(loopOrder, row)];
            if (entry.pass == pass_)
                entry.pass = 0;
        }
    }
    if (!inRange) {
        ++rows_;
        return std::nullopt;
    }
    Played& entry = played_[rowIndex(module.order, module.row)];
    if (entry.pass == pass_)
        return Return{module.order, module.row, entry.frame};
    entry = {pass_, frame};
    ++rows_;
    return std::nullopt;
}

OnePass measureOnePass(mix::Player& player, int64_t capFrames)
{
    song::Module& module = *player.module;
    mix::prepareSongStart(player);
    PassTracker tracker;
    OnePass pass;
    int64_t frame = 0;
    while (frame < capFrames) {
        const bool rowTick = module.tick == 0;
        if (module.tickCallback)
            module.tickCallback(player);
        if (const auto back = tracker.heard(player, rowTick, frame)) {
            pass.returnOrder = back->order;
            pass.returnRow = back->row;
            pass.returnFrame = back->firstFrame;
            pass.frames = frame;
            pass.rows = tracker.rows();
            return pass;
        }
        frame += std::max(module.samplesPerTick, 1);
    }
    pass.capped = true;
    pass.frames = capFrames;
    pass.rows = tracker.rows();
    return pass;
}

}  // namespace qz5m::seq
