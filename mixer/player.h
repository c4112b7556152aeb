// One song being played: the song with its position, the channels the
// sequencer keeps, the voices the mixer plays, which channels are heard, the
// output's rate and the count of frames computed. Everything a playback
// changes lives here, so players are independent of one another: each is
// used from one thread at a time (the one computing its sound), and any
// number of them run at once on different threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/output_buffers.h"
#include "mixer/voice.h"
#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::mix {

struct Player;

// Told of every tick the song runs, right after it, on the computing
// thread: rowTick says whether it read a new row. For players that follow
// where the song is (a row log, the end of a pass).
struct TickListener {
    void (*heard)(Player& player, bool rowTick, void* context);
    void* context;
};

struct Player {
    // All voices idle; the output at the program's fixed settings.
    Player() { resetVoices(*this); }
    explicit Player(song::Module* song) : Player() { module = song; }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    song::Module* module = nullptr;  // not owned; the song and its position
    OutputGeometry geometry = outputGeometry;
    seq::Channel channels[seq::channelCapacity]{};
    Voice voices[voiceCount]{};
    // Bit c set: channel c (counted from 0) is muted. Any thread may change
    // it at any time; the mixer reads it once per call.
    std::atomic<uint32_t> mutedChannels{0};
    // Output frames computed since the song started; inside a tick callback,
    // the frame on which that tick falls. Written by the computing thread,
    // readable from any.
    std::atomic<int64_t> frames{0};
    TickListener tickListener{};  // none while heard is null

    int64_t frame() const { return frames.load(std::memory_order_relaxed); }
};

// Sets the output rate (frames per second) and what derives from it: the
// block, ring and ramp lengths. Takes effect at the next start of the song.
void setOutputRate(Player& player, int32_t rate);

// Sets up the song, the voices and the frame count as start of playback
// does: position 0, the first tick due at once, every voice idle.
void prepareSongStart(Player& player);

}  // namespace qz5m::mix
