/*
 * Turns the module's playback position into the current pattern, its row of cells, and the
 * instrument and sample a channel plays. Each lookup returns null or the shared empty placeholders
 * instead of reading past a table. currentRowCells builds on currentPattern.
 */
#include "sequencer/pattern_access.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace qz5m::seq {

int playableOrders(const song::Module& module)
{
    // A negative songLength gives 0; one longer than the order table gives the table's size.
    return std::clamp<int>(module.songLength, 0, static_cast<int>(std::size(module.orderTable)));
}

int playingChannels(const song::Module& module) { return std::clamp<int>(module.channelCount, 0, channelCapacity); }

const song::Pattern* currentPattern(const song::Module& module)
{
    if (!module.patterns || module.order < 0 || module.order >= static_cast<int>(std::size(module.orderTable)))
        return nullptr;
    const int number = module.orderTable[module.order];
    // A pattern number with no slot gives null instead of indexing past the patterns array.
    if (number >= module.patternSlotCount)
        return nullptr;
    const song::Pattern& pattern = module.patterns[number];
    return pattern.cells ? &pattern : nullptr;
}

const song::NoteCell* currentRowCells(const song::Module& module)
{
    const song::Pattern* pattern = currentPattern(module);
    if (!pattern || module.channelCount <= 0 || module.row < 0 || module.row >= pattern->rowCount)
        return nullptr;
    // Cells are stored row by row, channelCount per row; row 3 of an 8-channel song starts at cell
    // 24.
    return pattern->cells + static_cast<size_t>(module.row) * static_cast<size_t>(module.channelCount);
}

Sound chooseSound(const song::Module& module, const Channel& channel)
{
    if (!module.instruments || channel.instrumentIndex >= module.instrumentCount)
        return {song::emptyInstrument, song::emptySample};
    const song::Instrument& instrument = module.instruments[channel.instrumentIndex];
    // noteIndex only ever holds 0..95; the test keeps the read inside the keymap.
    const int slot = channel.noteIndex < song::keymapNotes ? instrument.keymap[channel.noteIndex]
                                                           : song::instrumentSampleSlots;
    // A keymap slot at or past instrumentSampleSlots, or an empty slot, falls back to the shared
    // emptySample.
    song::Sample* sample = slot < song::instrumentSampleSlots ? instrument.samples[slot] : nullptr;
    return {instrument, sample ? *sample : song::emptySample};
}

}  // namespace qz5m::seq
