#include "mixer/offline_render.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "mixer/block_schedule.h"
#include "mixer/channel_routing.h"
#include "mixer/output_buffers.h"
#include "mixer/sharing_choice.h"
#include "mixer/voice.h"
#include "mixer/voice_mixer.h"

namespace qz5m::mix {

namespace {

using Clock = SharingChoice::Clock;

// Blocks computed as one piece of work: a sixth of a second of sound, a
// tenth of a millisecond or so of computing.
constexpr int32_t chunkBlocks = 8;
// Chunks computed ahead of the one delivered next, per thread.
constexpr int32_t slotsPerThread = 8;
// Recorded chunks kept waiting per helper, so that none runs dry while the
// calling thread computes a chunk of its own.
constexpr size_t waitingPerHelper = 2;
// A thread that sleeps whenever it runs out of work for a moment gives its
// core to other programs and may wait long to get it back: waits for work
// spin this long before they sleep. The spin yields now and then, so that a
// thread it shares a core with (the calling thread, on a busy machine) is
// not kept from the work it waits for.
constexpr auto spinTime = std::chrono::microseconds(200);

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until done() or the deadline; whether done() came true.
template <typename Done>
bool spinUntil(Done done, Clock::time_point deadline)
{
    for (uint32_t turn = 0;; ++turn) {
        if (done())
            return true;
        if (turn % 64 == 63) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        relax();
    }
}

// The work of a chunk, to compare the ways of computing it (SharingChoice):
// its frames times the voices sounding, plus what every frame costs however
// many sound (clearing, converting, writing out), about six voices' mixing.
constexpr double frameCostInVoices = 6.0;

// Whether a voice sounds: playing, on a channel not muted.
inline bool heard(const Voice& voice, uint32_t muted)
{
    return voice.sample && !(muted & (uint32_t{1} << channelOfVoice(voice.index)));
}

// A stretch of frames between two ticks and the voices that sound in it, as
// they stood when it began.
struct Stretch {
    int32_t offset;  // frames into the chunk
    int32_t frames;
    int32_t firstVoice;
    int32_t voiceCount;
};

// A chunk as the song ran through it, for another thread to mix: mixing a
// stretch depends only on its voices, so the sound is the same to the bit.
struct Recording {
    int32_t frames = 0;
    std::vector<Stretch> stretches;
    std::vector<Voice> voices;
};

// One thread's working memory.
struct Scratch {
    Recording recording;
    std::vector<float> mixed;
    std::vector<int16_t> samples;
};

// Mixes a recording (its voices move on) into scratch.samples, unless
// stop() comes true between two stretches; whether it finished.
template <typename Stop>
bool mixRecording(const Ramp& ramp, Scratch& scratch, Stop stop)
{
    Recording& r = scratch.recording;
    scratch.mixed.resize(2 * static_cast<size_t>(r.frames));
    // Each stretch cleared just before it is mixed, while it is at hand.
    for (const Stretch& s : r.stretches) {
        if (stop())
            return false;
        float* out = scratch.mixed.data() + 2 * static_cast<size_t>(s.offset);
        std::fill(out, out + 2 * static_cast<size_t>(s.frames), 0.0f);
        mixVoices(ramp, r.voices.data() + s.firstVoice, s.voiceCount, out, s.frames);
    }
    scratch.samples.resize(scratch.mixed.size());
    convert(scratch.samples.data(), scratch.mixed.data(), r.frames);
    return true;
}

enum class ChunkState { free, waiting, taken, ready };

struct Chunk {
    int64_t index = -1;  // position in the song, in chunks
    ChunkState state = ChunkState::free;
    std::atomic<bool> ready{false};  // state is ready; read without the lock
    int32_t copying = 0;  // threads copying the recording
    Recording recording;
    std::vector<int16_t> samples;
};

// The song runs on the calling thread, which delivers the chunks in order.
// Each chunk it either computes itself right away, or records for a helper
// thread (ticks and voice registers only, a fraction of the cost) while the
// helpers have too little waiting and sharing pays (SharingChoice). The
// calling thread never waits for a helper, which may have lost its core to
// another program: it computes the next chunks itself, mixes a recorded
// chunk that is due itself, and when all its slots are full and a helper
// still holds the chunk due, mixes that one again from its recording,
// stopping as soon as the helper's result arrives.
class ChunkedRender {
public:
    ChunkedRender(Player& player, int32_t threads)
        : player_(player),
          ramp_(player.geometry.ramp()),
          blockFrames_(player.geometry.blockFrames),
          chunkFrames_(chunkBlocks * player.geometry.blockFrames),
          slots_(slotsPerThread * static_cast<size_t>(std::max(threads, 1)))
    {
        // Memory touched now rather than by the first chunks shared, which
        // measure whether sharing pays (SharingChoice).
        if (threads > 1) {
            for (Chunk& chunk : slots_)
                warmUp(chunk.recording);
        }
        for (int32_t t = 1; t < threads; ++t) {
            try {
                helpers_.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers; the calling thread computes the rest
            }
        }
    }

    ~ChunkedRender()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        for (std::thread& helper : helpers_)
            helper.join();
    }

    void render(int64_t frames, const RenderedFrames& consumer)
    {
        const int64_t chunks = (frames + chunkFrames_ - 1) / chunkFrames_;
        int64_t started = 0;
        int64_t delivered = 0;
        SharingChoice choice(!helpers_.empty(), static_cast<int32_t>(slots_.size()), Clock::now());
        std::unique_lock<std::mutex> lock(mutex_);
        while (delivered < chunks) {
            Chunk& due = slot(delivered);
            if (due.state == ChunkState::ready && due.index == delivered) {
                lock.unlock();
                const int64_t left = frames - delivered * chunkFrames_;
                if (consumer) {
                    const Clock::time_point handed = Clock::now();
                    consumer(due.samples.data(), static_cast<int32_t>(std::min<int64_t>(left, chunkFrames_)));
                    choice.exclude(Clock::now() - handed);
                }
                lock.lock();
                due.state = ChunkState::free;
                ++delivered;
            } else if (started < chunks && started - delivered < static_cast<int64_t>(slots_.size())) {
                Chunk& chunk = slot(started);
                // A late helper may still be copying what the slot held.
                changed_.wait(lock, [&] { return chunk.copying == 0; });
                const int64_t left = frames - started * chunkFrames_;
                const auto blocks =
                    static_cast<int32_t>((std::min<int64_t>(left, chunkFrames_) + blockFrames_ - 1) / blockFrames_);
                const bool handOut = choice.sharing() && waiting_.size() < waitingPerHelper * helpers_.size();
                chunk.index = started;
                chunk.state = ChunkState::free;
                chunk.ready.store(false, std::memory_order_relaxed);
                lock.unlock();
                const double work = handOut ? record(chunk.recording, blocks) : compute(chunk, blocks);
                choice.started(Clock::now(), work);
                lock.lock();
                if (handOut) {
                    chunk.state = ChunkState::waiting;
                    waiting_.push_back(&chunk);
                    waitingCount_.store(static_cast<int32_t>(waiting_.size()), std::memory_order_release);
                    changed_.notify_all();
                } else {
                    chunk.state = ChunkState::ready;
                    chunk.ready.store(true, std::memory_order_relaxed);
                }
                ++started;
            } else {
                // Due, and recorded for a helper: mix it here, whether a
                // helper took it already or not.
                const bool taken = due.state == ChunkState::taken;
                if (!taken) {
                    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &due));
                    waitingCount_.store(static_cast<int32_t>(waiting_.size()), std::memory_order_release);
                    due.state = ChunkState::taken;
                }
                ++due.copying;
                lock.unlock();
                mixTaken(due, delivered, scratch_, taken);
                lock.lock();
            }
        }
    }

private:
    Chunk& slot(int64_t index) { return slots_[static_cast<size_t>(index % static_cast<int64_t>(slots_.size()))]; }

    // The song, block by block: ticks where they fall, and for every
    // stretch between them the sounding voices before they move on. Returns
    // the work to mix it (SharingChoice).
    double record(Recording& recording, int32_t blocks)
    {
        recording.frames = blocks * blockFrames_;
        recording.stretches.clear();
        recording.voices.clear();
        for (int32_t b = 0; b < blocks; ++b) {
            const int32_t base = b * blockFrames_;
            scheduleBlock(player_, blockFrames_, [&](int32_t offset, int32_t frames) {
                Stretch stretch{base + offset, frames, static_cast<int32_t>(recording.voices.size()), 0};
                // A muted channel's voices stay out of the sound; they still move on below.
                const uint32_t muted = mutedChannels(player_);
                for (const Voice& voice : player_.voices) {
                    if (heard(voice, muted)) {
                        recording.voices.push_back(voice);
                        ++stretch.voiceCount;
                    }
                }
                recording.stretches.push_back(stretch);
                advanceVoices(ramp_, player_.voices, voiceCount, frames);
            });
        }
        double work = 0.0;
        for (const Stretch& s : recording.stretches)
            work += double(s.voiceCount + frameCostInVoices) * s.frames;
        return work;
    }

    // The song, block by block, mixed as it runs. Returns the work done,
    // counted as record() counts it when there are helpers to compare with.
    double compute(Chunk& chunk, int32_t blocks)
    {
        const int32_t frames = blocks * blockFrames_;
        const bool counting = !helpers_.empty();
        double work = 0.0;
        scratch_.mixed.resize(2 * static_cast<size_t>(frames));
        for (int32_t b = 0; b < blocks; ++b) {
            float* block = scratch_.mixed.data() + 2 * static_cast<size_t>(b) * blockFrames_;
            std::fill(block, block + 2 * blockFrames_, 0.0f);
            scheduleBlock(player_, blockFrames_, [&](int32_t offset, int32_t count) {
                if (counting)
                    work += double(soundingVoices() + frameCostInVoices) * count;
                mix(player_, block + 2 * static_cast<size_t>(offset), count);
            });
        }
        chunk.samples.resize(scratch_.mixed.size());
        convert(chunk.samples.data(), scratch_.mixed.data(), frames);
        return work;
    }

    // Voices the next stretch mixes.
    int32_t soundingVoices() const
    {
        const uint32_t muted = mutedChannels(player_);
        int32_t count = 0;
        for (const Voice& voice : player_.voices)
            count += heard(voice, muted);
        return count;
    }

    // Claims a waiting chunk for this thread; under the lock.
    static void take(Chunk& chunk, const std::unique_lock<std::mutex>&)
    {
        chunk.state = ChunkState::taken;
        ++chunk.copying;
    }

    // Mixes a taken chunk from a copy of its recording, which thus stays for
    // the calling thread to mix again; the first result is kept, and with
    // stopEarly the mixing ends as soon as another's result is in. copying
    // was counted up when the chunk was taken.
    void mixTaken(Chunk& chunk, int64_t index, Scratch& scratch, bool stopEarly = false)
    {
        scratch.recording = chunk.recording;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --chunk.copying;
        }
        changed_.notify_all();
        if (!mixRecording(ramp_, scratch, [&] { return stopEarly && chunk.ready.load(std::memory_order_acquire); }))
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (chunk.index == index && chunk.state == ChunkState::taken) {
                chunk.samples.swap(scratch.samples);
                chunk.state = ChunkState::ready;
                chunk.ready.store(true, std::memory_order_release);
            }
        }
    }

    // Room for the recording of a typical chunk: a tick or two per block,
    // a few dozen voices sounding.
    static void warmUp(Recording& recording)
    {
        recording.stretches.resize(2 * chunkBlocks);
        recording.voices.resize(2 * chunkBlocks * 32);
        recording.stretches.clear();
        recording.voices.clear();
    }

    void help()
    {
        Scratch scratch;
        warmUp(scratch.recording);
        scratch.mixed.resize(2 * static_cast<size_t>(chunkFrames_));
        scratch.samples.resize(2 * static_cast<size_t>(chunkFrames_));
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (waiting_.empty() && !closing_) {
                lock.unlock();
                spinUntil([&] { return waitingCount_.load(std::memory_order_acquire) > 0 || closing_.load(); },
                          Clock::now() + spinTime);
                lock.lock();
                changed_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
            }
            if (waiting_.empty())
                return;
            Chunk& chunk = *waiting_.front();
            waiting_.pop_front();
            waitingCount_.store(static_cast<int32_t>(waiting_.size()), std::memory_order_release);
            take(chunk, lock);
            const int64_t index = chunk.index;
            lock.unlock();
            mixTaken(chunk, index, scratch);
            lock.lock();
        }
    }

    Player& player_;
    const Ramp ramp_;
    const int32_t blockFrames_;
    const int32_t chunkFrames_;
    std::vector<Chunk> slots_;
    std::vector<std::thread> helpers_;
    Scratch scratch_;  // the calling thread's
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk*> waiting_;  // recorded, oldest first
    std::atomic<bool> closing_{false};
    // waiting_.size(), read without the lock by helpers that spin.
    std::atomic<int32_t> waitingCount_{0};
};

}  // namespace

bool renderOffline(Player& player, int64_t frames, const RenderedFrames& consumer, int32_t threads)
{
    // The song is computed from its first block, in the same blocks a
    // device is fed.
    if (!player.module)
        return false;
    prepareSongStart(player);
    if (frames <= 0)
        return true;
    try {
        ChunkedRender(player, threads).render(frames, consumer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace qz5m::mix
