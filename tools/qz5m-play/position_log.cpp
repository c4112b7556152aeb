#include "position_log.h"

#include "mixer/output.h"
#include "sequencer/sequencer.h"

namespace qz5m::play {

namespace {

// The tick callback has no room for context: the one log in use.
PositionLog* activeLog = nullptr;

void tickAndLog(song::Module* module)
{
    const bool rowTick = module->tick == 0;
    seq::sequencerTick(module);
    if (!rowTick || !activeLog)
        return;
    // The sequencer keeps order within the order table and the pattern
    // within the song's slots.
    const int32_t pattern = module->orderTable[static_cast<uint8_t>(module->order)];
    const int32_t rowCount = pattern < module->patternSlotCount ? module->patterns[pattern].rowCount : 0;
    activeLog->record({mix::playbackFrame(), module->order, pattern, module->row, rowCount});
}

}  // namespace

void PositionLog::record(const RowHeard& row)
{
    const uint64_t at = written_.load(std::memory_order_relaxed);
    if (at - read_.load(std::memory_order_acquire) >= capacity)
        return;
    rows_[at % capacity] = row;
    written_.store(at + 1, std::memory_order_release);
}

std::optional<RowHeard> PositionLog::rowAt(int64_t frame)
{
    const uint64_t end = written_.load(std::memory_order_acquire);
    uint64_t at = read_.load(std::memory_order_relaxed);
    while (at < end && rows_[at % capacity].frame <= frame) {
        current_ = rows_[at % capacity];
        ++at;
    }
    read_.store(at, std::memory_order_release);
    return current_;
}

void logRowsOf(song::Module& module, PositionLog& log)
{
    activeLog = &log;
    module.tickCallback = &tickAndLog;
}

}  // namespace qz5m::play
