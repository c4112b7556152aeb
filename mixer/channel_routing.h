// Which song channels are heard, and where each one's sound goes.
//
// Channel i plays through voice i and its twin i + 32. A muted channel's
// voices are left out of the mix but keep moving through their samples and
// ramps exactly as if heard, so unmuting resumes them in place; the
// sequencer runs every channel as ever (tempo, jumps and global volume from
// a muted channel still act). With nothing muted the mix is the plain one,
// bit for bit.
#pragma once

#include <cstdint>

namespace qz5m::mix {

inline constexpr int routedChannels = 32;

// The channel a voice belongs to, from its slot number.
constexpr int channelOfVoice(int32_t index) { return static_cast<int>(index & (routedChannels - 1)); }

struct Player;
struct Ramp;
struct Voice;

// A player's muted channels: bit c set, channel c (counted from 0) is muted.
// Safe from any thread at any time: the mixer reads the set once per call,
// without a lock.
void setMutedChannels(Player& player, uint32_t mask);
uint32_t mutedChannels(const Player& player);
// Flips channel c (0 to 31; others are ignored) and returns the new set.
uint32_t toggleMutedChannel(Player& player, int channel);

// mixVoices with each voice's sound sent to its channel's output:
// channelOutputs[channelOfVoice(index)], every one frames long. A null
// output silences that channel: its voices only move on.
void mixVoicesRouted(const Ramp& ramp, Voice* table, int32_t count, float* const* channelOutputs, int32_t frames);

}  // namespace qz5m::mix
