// Reading the song where playback stands: the current pattern and row, and
// the instrument and sample a channel plays. Every read is bounds-checked,
// so any Module is safe to play.
#pragma once

#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::seq {

// Order entries that can be played: songLength, within the order table.
int playableOrders(const song::Module& module);

// Channels that play: the first channelCount, at most channelCapacity. The
// columns of a wider song beyond those stay silent.
int playingChannels(const song::Module& module);

// The pattern named by the order entry at Module::order; null when the entry
// or the pattern does not exist or the pattern has no cells.
const song::Pattern* currentPattern(const song::Module& module);

// The cells of the current row, one per channel; null when there is no such
// row (then the row and tick steps do nothing).
const song::NoteCell* currentRowCells(const song::Module& module);

struct Sound {
    const song::Instrument& instrument;
    song::Sample& sample;
};

// The channel's instrument, and its sample through the keymap; the shared
// placeholders where either is missing.
Sound chooseSound(const song::Module& module, const Channel& channel);

}  // namespace qz5m::seq
