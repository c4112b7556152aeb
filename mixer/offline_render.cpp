#include "mixer/offline_render.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "mixer/block_schedule.h"
#include "mixer/channel_routing.h"
#include "mixer/output.h"
#include "mixer/output_buffers.h"
#include "mixer/virtual_wave_out.h"
#include "mixer/voice.h"
#include "mixer/voice_mixer.h"

namespace qz5m::mix {

namespace {

constexpr int32_t blockFrames = outputGeometry.blockFrames;
// Blocks mixed as one piece of work: a third of a second of sound.
constexpr int32_t chunkBlocks = 16;
constexpr int32_t chunkFrames = chunkBlocks * blockFrames;

// Plays the device on by whole blocks (the last one perhaps in part), handing
// each to consumer, refilling behind it when asked to.
void playBlocks(VirtualWaveOutDevice& device, int64_t frames, const RenderedFrames& consumer, bool refill)
{
    for (int64_t left = frames; left > 0;) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(left, blockFrames));
        device.play(static_cast<uint32_t>(chunk) * bytesPerFrame);
        if (consumer)
            consumer(device.recording().data(), chunk);
        device.clearRecording();
        if (refill)
            refillPlayedBlocks();
        left -= chunk;
    }
}

// A stretch of frames between two ticks and the voices that sound in it, as
// they stood when it began.
struct Stretch {
    int32_t offset;  // frames into the chunk
    int32_t frames;
    int32_t firstVoice;
    int32_t voiceCount;
};

struct Chunk {
    int32_t frames = 0;
    std::vector<Stretch> stretches;
    std::vector<Voice> voices;
    std::vector<float> mixed;
    std::vector<int16_t> samples;
    bool ready = false;  // samples computed; guarded by the renderer's lock
};

void mixChunk(Chunk& chunk)
{
    chunk.mixed.assign(2 * static_cast<size_t>(chunk.frames), 0.0f);
    for (const Stretch& s : chunk.stretches)
        mixVoices(chunk.voices.data() + s.firstVoice, s.voiceCount, chunk.mixed.data() + 2 * static_cast<size_t>(s.offset),
                  s.frames);
    chunk.samples.resize(chunk.mixed.size());
    convert(chunk.samples.data(), chunk.mixed.data(), chunk.frames);
}

class ParallelRender {
public:
    ParallelRender(song::Module& module, int32_t threads)
        : module_(module), slots_(2 * static_cast<size_t>(threads) + 2)
    {
        for (int32_t t = 1; t < threads; ++t) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers; the calling thread mixes too
            }
        }
    }

    ~ParallelRender()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    void render(int64_t frames, const RenderedFrames& consumer)
    {
        const int64_t chunks = (frames + chunkFrames - 1) / chunkFrames;
        const int64_t slots = static_cast<int64_t>(slots_.size());
        int64_t scheduled = 0;
        int64_t delivered = 0;
        while (delivered < chunks) {
            Chunk& due = slots_[static_cast<size_t>(delivered % slots)];
            if (isReady(due)) {
                const int64_t left = frames - delivered * chunkFrames;
                if (consumer)
                    consumer(due.samples.data(), static_cast<int32_t>(std::min<int64_t>(left, chunkFrames)));
                std::lock_guard<std::mutex> lock(mutex_);
                due.ready = false;
                ++delivered;
                continue;
            }
            if (scheduled < chunks && scheduled - delivered < slots) {
                const int64_t left = frames - scheduled * chunkFrames;
                const auto blocks = static_cast<int32_t>(std::min<int64_t>(left, chunkFrames) + blockFrames - 1) / blockFrames;
                Chunk& chunk = slots_[static_cast<size_t>(scheduled % slots)];
                schedule(chunk, blocks);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    pending_.push_back(&chunk);
                }
                changed_.notify_all();
                ++scheduled;
                continue;
            }
            // Nothing to deliver or schedule: mix a waiting chunk, or wait.
            Chunk* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!pending_.empty()) {
                    job = pending_.front();
                    pending_.pop_front();
                } else {
                    changed_.wait(lock, [&] { return due.ready || !pending_.empty(); });
                }
            }
            if (job)
                finish(*job);
        }
    }

private:
    // The song, block by block: ticks where they fall, and for every
    // stretch between them the sounding voices before they move on.
    void schedule(Chunk& chunk, int32_t blocks)
    {
        chunk.frames = blocks * blockFrames;
        chunk.stretches.clear();
        chunk.voices.clear();
        for (int32_t b = 0; b < blocks; ++b) {
            const int32_t base = b * blockFrames;
            scheduleBlock(module_, blockFrames, [&](int32_t offset, int32_t frames) {
                Stretch stretch{base + offset, frames, static_cast<int32_t>(chunk.voices.size()), 0};
                // A muted channel's voices stay out of the sound; they still move on below.
                const uint32_t muted = mutedChannels();
                for (const Voice& voice : voices) {
                    if (voice.sample && !(muted & (uint32_t{1} << channelOfVoice(voice.index)))) {
                        chunk.voices.push_back(voice);
                        ++stretch.voiceCount;
                    }
                }
                chunk.stretches.push_back(stretch);
                advanceVoices(voices, voiceCount, frames);
            });
        }
    }

    bool isReady(const Chunk& chunk)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunk.ready;
    }

    void finish(Chunk& chunk)
    {
        mixChunk(chunk);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            chunk.ready = true;
        }
        changed_.notify_all();
    }

    void work()
    {
        for (;;) {
            Chunk* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return closing_ || !pending_.empty(); });
                if (pending_.empty())
                    return;
                job = pending_.front();
                pending_.pop_front();
            }
            finish(*job);
        }
    }

    song::Module& module_;
    std::vector<Chunk> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk*> pending_;
    bool closing_ = false;
};

}  // namespace

bool renderOffline(song::Module* module, int64_t frames, const RenderedFrames& consumer, int32_t threads)
{
    VirtualWaveOutDevice device;
    platform::WaveOutDevice* previousDevice = outputDevice();
    const bool previousThread = audioThreadEnabled();
    setOutputDevice(&device);
    setAudioThreadEnabled(false);

    const bool started = startPlayback(module);
    if (started) {
        if (threads <= 1) {
            // One block at a time keeps the refills a whole ring ahead of
            // the frames played, as the audio thread does.
            playBlocks(device, frames, consumer, true);
        } else {
            // The ring start computed holds the song's first blocks; the
            // rest is computed block after block where the refills would be.
            const int64_t fromRing = std::min<int64_t>(frames, outputGeometry.ringFrames);
            playBlocks(device, fromRing, consumer, false);
            if (frames > fromRing)
                ParallelRender(*module, threads).render(frames - fromRing, consumer);
        }
        stopPlayback(module);
    }
    setOutputDevice(previousDevice);
    setAudioThreadEnabled(previousThread);
    return started;
}

}  // namespace qz5m::mix
