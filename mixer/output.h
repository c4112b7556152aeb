// Playback: start prepares the song, the voices and the output ring, opens
// the device, computes the whole ring once, hands it to the device as one
// endless loop and starts the audio thread, which recomputes every block the
// device has finished playing. Stop ends the thread and releases it all.
//
// One playback at a time, of one player. Start and stop run on one thread
// (the main thread); once started, the player (its song, channels and
// voices) belongs to the audio thread until stop returns, but for its set of
// muted channels and its frame count, which any thread may use.
//
// Offline use (tools, tests): choose a virtual device, turn the audio thread
// off, and move the device's position yourself, calling refillPlayedBlocks()
// after each move (see offline_render.h, which does exactly that).
#pragma once

#include <cstdint>

#include "mixer/player.h"
#include "module/song.h"
#include "platform/wave_out.h"

namespace qz5m::mix {

// Prepares and starts playback of the player's module from its beginning,
// at the player's output rate, stopping any playback first. False for a
// player without a module, missing stream callbacks, a device that does not
// open, or when the buffers, the device hand-over or the audio thread cannot
// be had; the program then stays silent. The player must outlive the
// playback.
bool startPlayback(Player& player);

// Ends playback, whatever module it plays; module only guards against null.
// Waits for any block in progress and for the audio thread to end, then
// releases the buffers and the device. True unless module is null.
bool stopPlayback(song::Module* module);

// Computes the next block of the ring for the playing player: ticks of the
// song where they fall, the voices mixed between them, the result converted
// into the ring.
void refillBlock();

// The audio thread: every 5 ms, refill each block the device has left behind.
uint32_t audioThreadEntry();

// True while the audio thread computes a block.
bool refillBusy();

// The device start opens; null means the system's own. Takes effect at the
// next start.
void setOutputDevice(platform::WaveOutDevice* device);
platform::WaveOutDevice* outputDevice();

// Whether start creates the audio thread (the default). Without it nothing
// refills the ring unless the caller runs refillPlayedBlocks().
void setAudioThreadEnabled(bool enabled);
bool audioThreadEnabled();

// One round of the audio thread's work, on the caller's thread: ask the
// device where it plays and refill every block it has left behind. Returns
// the number of blocks refilled; 0 while an audio thread runs (it does this
// itself), when nothing plays, or when the device cannot tell its position.
int32_t refillPlayedBlocks();

// Changing songs while one plays, for a tool that reloads a song as it is
// edited. take runs on the thread that computes blocks (the audio thread,
// or refillPlayedBlocks), between two blocks, and may give the player
// another module to play from then on, with its voices and channels set up
// for it (or leave it as it is). What was computed ahead is dropped: the
// ring is computed again from switchLeadBlocks blocks after the one being
// played, so the change is heard within a few tens of milliseconds, and the
// player's frame count goes back to that frame before take is called.
struct PlaybackSwitch {
    void (*take)(Player& player, void* context);
    void* context;
};

inline constexpr int32_t switchLeadBlocks = 2;

// False when nothing plays or a switch is still pending. request must stay
// valid while playbackSwitchPending() is true; a stop drops the request.
bool requestPlaybackSwitch(const PlaybackSwitch* request);
bool playbackSwitchPending();

}  // namespace qz5m::mix
