#include "mixer/output.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "mixer/block_schedule.h"
#include "mixer/output_buffers.h"
#include "mixer/voice_mixer.h"
#include "module/playback_hooks.h"
#include "module/stream.h"
#include "platform/thread.h"

namespace qz5m::mix {

namespace {

constexpr uint32_t pollMilliseconds = 5;
constexpr int bytesPerFrameShift = 2;

constexpr platform::WaveFormat outputFormat(int32_t rate)
{
    return {
        platform::waveFormatPcm,
        static_cast<uint16_t>(outputChannels),
        static_cast<uint32_t>(rate),
        static_cast<uint32_t>(rate * bytesPerFrame),
        static_cast<uint16_t>(bytesPerFrame),
        16,
    };
}

// The one playback. Everything but the flags is written by start and stop
// only while no audio thread exists, and read by that thread in between.
struct Playback {
    Player* player = nullptr;  // the one playing; null when stopped
    int32_t nextBlock = 0;
    // The device's 32-bit byte counter wraps every 2^32 bytes (about 6.8
    // hours), while the device reads on through the ring without a jump.
    // Extended to 64 bits, the count keeps naming the block it plays: 2^30
    // frames are not a whole number of rings, so the wrapped reading would
    // jump to another block and the blocks in between, not yet heard, would
    // be overwritten.
    uint64_t playedBytes = 0;
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> finished{true};  // no audio thread inside its loop
    platform::ThreadHandle thread = nullptr;
    platform::WaveOutDevice* device = nullptr;  // the open device
    OutputGeometry geometry = outputGeometry;
    OutputRing ring{};
    MixBuffer mixBuffer{};
};

Playback playback;
platform::WaveOutDevice* chosenDevice = nullptr;
bool audioThreadWanted = true;
std::atomic<const PlaybackSwitch*> pendingSwitch{nullptr};

// Drops the blocks computed beyond the lead after the playing block (those
// the device has left behind are due anyway) and hands over to the new song.
void switchSong(const PlaybackSwitch& request, int32_t playingBlock)
{
    const int32_t blocks = playback.geometry.blocks;
    const int32_t ahead = ((playback.nextBlock - playingBlock - 1) % blocks + blocks) % blocks;
    const int32_t dropped = ahead >= switchLeadBlocks - 1 ? ahead - (switchLeadBlocks - 1) : 0;
    playback.nextBlock = (playback.nextBlock - dropped + blocks) % blocks;
    countPlaybackFrames(*playback.player, -int64_t{dropped} * playback.geometry.blockFrames);
    request.take(*playback.player, request.context);
}

constexpr uint64_t counterWrapBytes = uint64_t{1} << 32;

// Takes in a new reading of the device's counter: one that went backwards
// has passed 2^32. Polled every few milliseconds, the counter never moves on
// by 2^32 between two readings.
uint64_t extendPlayedBytes(uint32_t reading)
{
    const uint32_t previous = static_cast<uint32_t>(playback.playedBytes);
    uint64_t wraps = playback.playedBytes & ~(counterWrapBytes - 1);
    if (reading < previous)
        wraps += counterWrapBytes;
    playback.playedBytes = wraps | reading;
    return playback.playedBytes;
}

void refillUpToPlayingBlock()
{
    uint32_t reading = 0;
    // A position the device cannot tell leaves the ring as it is until the
    // next round.
    if (!playback.device || !playback.device->position(reading))
        return;
    const auto& g = playback.geometry;
    const uint64_t played = extendPlayedBytes(reading);
    const uint64_t frame = (played >> bytesPerFrameShift) % static_cast<uint64_t>(g.ringFrames);
    const int32_t playingBlock = static_cast<int32_t>(frame / static_cast<uint64_t>(g.blockFrames));
    if (const PlaybackSwitch* request = pendingSwitch.load()) {
        playback.busy.store(true);
        if (!playback.stopRequest.load())
            switchSong(*request, playingBlock);
        playback.busy.store(false);
        pendingSwitch.store(nullptr);
    }
    while (playback.nextBlock != playingBlock && !playback.stopRequest.load()) {
        playback.busy.store(true);
        refillBlock();
        playback.busy.store(false);
    }
}

// Fails a start that got as far as opening the device: everything goes again.
bool abandonStart(song::Module* module)
{
    stopPlayback(module);
    return false;
}

}  // namespace

bool startPlayback(Player& player)
{
    song::Module* module = player.module;
    if (!module)
        return false;
    stopPlayback(module);
    if (!song::streamCallbacksInstalled())
        return false;
    song::installPlaybackHooks(song::PlaybackHooks{&refillBusy, &stopPlayback});

    playback.geometry = player.geometry;
    prepareSongStart(player);
    playback.player = &player;

    platform::WaveOutDevice& device = chosenDevice ? *chosenDevice : platform::systemWaveOutDevice();
    if (!device.open(outputFormat(playback.geometry.rate)))
        return false;  // the prepared song and voices stay until the next stop
    playback.device = &device;

    const int32_t ringFrames = playback.geometry.ringFrames;
    if (!allocateOutputRing(playback.ring, ringFrames) || !allocateMixBuffer(playback.mixBuffer, ringFrames))
        return abandonStart(module);
    if (!device.prepareLoop(playback.ring.samples, static_cast<uint32_t>(ringFrames) * bytesPerFrame))
        return abandonStart(module);

    // The whole ring, before the device starts: the song then stays about
    // one ring ahead of what is heard.
    playback.nextBlock = 0;
    do {
        refillBlock();
    } while (playback.nextBlock != 0);

    playback.playedBytes = 0;  // the device counts from 0 as it starts
    if (!device.startLoop())
        return abandonStart(module);

    playback.stopRequest.store(false);
    if (audioThreadWanted) {
        // Cleared before the thread exists, so that even a stop that comes
        // before the thread first runs knows there is one to wait for.
        playback.finished.store(false);
        playback.thread = platform::createTimeCriticalThread(&audioThreadEntry);
        if (!playback.thread) {
            playback.finished.store(true);
            return abandonStart(module);
        }
    }
    return true;
}

bool stopPlayback(song::Module* module)
{
    if (!module)
        return false;
    playback.stopRequest.store(true);
    while (playback.busy.load()) {
    }
    // Joining waits for the thread to leave its loop (and so to set the
    // finished flag) even if it has not started running yet, and releases
    // its handle.
    if (playback.thread) {
        platform::joinThread(playback.thread);
        playback.thread = nullptr;
    }
    releaseMixBuffer(playback.mixBuffer);
    if (playback.device)
        playback.device->reset();
    if (playback.ring.samples) {
        if (playback.device)
            playback.device->unprepareLoop();
        releaseOutputRing(playback.ring);
    }
    playback.player = nullptr;
    pendingSwitch.store(nullptr);
    if (playback.device) {
        playback.device->close();
        playback.device = nullptr;
    }
    playback.nextBlock = 0;
    playback.playedBytes = 0;
    return true;
}

void refillBlock()
{
    Player* player = playback.player;
    if (!player || !player->module || !playback.ring.samples || !playback.mixBuffer.frames)
        return;
    const int32_t blockFrames = playback.geometry.blockFrames;
    const int32_t base = playback.nextBlock * blockFrames;
    float* slice = playback.mixBuffer.frames + static_cast<std::ptrdiff_t>(base) * outputChannels;
    // 0.0f is all zero bits: cleared as bytes in one piece.
    std::memset(slice, 0, sizeof(float) * static_cast<size_t>(blockFrames) * outputChannels);

    scheduleBlock(*player, blockFrames, [player, slice](int32_t offset, int32_t frames) {
        mix(*player, slice + static_cast<std::ptrdiff_t>(offset) * outputChannels, frames);
    });

    convert(playback.ring.samples + static_cast<std::ptrdiff_t>(base) * outputChannels, slice, blockFrames);
    if (++playback.nextBlock == playback.geometry.blocks)
        playback.nextBlock = 0;
}

uint32_t audioThreadEntry()
{
    playback.finished.store(false);
    while (!playback.stopRequest.load()) {
        refillUpToPlayingBlock();
        platform::sleepMilliseconds(pollMilliseconds);
    }
    playback.finished.store(true);
    return 0;
}

bool refillBusy() { return playback.busy.load(); }

void setOutputDevice(platform::WaveOutDevice* device) { chosenDevice = device; }

platform::WaveOutDevice* outputDevice() { return chosenDevice; }

void setAudioThreadEnabled(bool enabled) { audioThreadWanted = enabled; }

bool audioThreadEnabled() { return audioThreadWanted; }

int32_t refillPlayedBlocks()
{
    if (playback.thread || !playback.player)
        return 0;
    const int32_t before = playback.nextBlock;
    refillUpToPlayingBlock();
    const int32_t blocks = playback.geometry.blocks;
    return (playback.nextBlock - before + blocks) % blocks;
}

bool requestPlaybackSwitch(const PlaybackSwitch* request)
{
    if (!request || !request->take || !playback.player)
        return false;
    const PlaybackSwitch* none = nullptr;
    return pendingSwitch.compare_exchange_strong(none, request);
}

bool playbackSwitchPending() { return pendingSwitch.load() != nullptr; }

}  // namespace qz5m::mix
