#include "position_log.h"

#include <cstdint>

namespace qz5m::play {

namespace {

void logRow(mix::Player& player, bool rowTick, void* context)
{
    const song::Module* module = player.module;
    if (!rowTick || !module)
        return;
    // The sequencer keeps order within the order table and the pattern
    // within the song's slots.
    const int32_t pattern = module->orderTable[static_cast<uint8_t>(module->order)];
    const int32_t rowCount = pattern < module->patternSlotCount ? module->patterns[pattern].rowCount : 0;
    static_cast<PositionLog*>(context)->record({player.frame(), module->order, pattern, module->row, rowCount});
}

}  // namespace

void PositionLog::push(const Entry& entry)
{
    const uint64_t at = written_.load(std::memory_order_relaxed);
    if (at - read_.load(std::memory_order_acquire) >= capacity)
        return;
    rows_[at % capacity] = entry;
    written_.store(at + 1, std::memory_order_release);
}

void PositionLog::record(const RowHeard& row) { push({row, false}); }

void PositionLog::recordCut(int64_t frame) { push({RowHeard{frame, 0, 0, 0, 0}, true}); }

std::optional<RowHeard> PositionLog::rowAt(int64_t frame)
{
    const uint64_t end = written_.load(std::memory_order_acquire);
    uint64_t at = read_.load(std::memory_order_relaxed);
    // A row is void when a cut logged after it lies at or before its frame.
    // Walking back from the end gives, for each entry, the earliest cut
    // after it.
    int64_t earliestCutAfter[capacity];
    int64_t earliest = INT64_MAX;
    for (uint64_t k = end; k > at; --k) {
        earliestCutAfter[(k - 1) % capacity] = earliest;
        const Entry& entry = rows_[(k - 1) % capacity];
        if (entry.cut && entry.row.frame < earliest)
            earliest = entry.row.frame;
    }
    for (; at < end; ++at) {
        const Entry& entry = rows_[at % capacity];
        if (entry.cut || entry.row.frame >= earliestCutAfter[at % capacity])
            continue;  // passed over, never to be shown
        if (entry.row.frame > frame)
            break;
        current_ = entry.row;
    }
    read_.store(at, std::memory_order_release);
    return current_;
}

void logRowsOf(mix::Player& player, PositionLog& log) { player.tickListener = {&logRow, &log}; }

}  // namespace qz5m::play
