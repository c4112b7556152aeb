// qz5m-play --watch: a song source played as it is edited. When the file
// changes it is compiled and baked again on the main thread, and playback
// changes over to the new song at the order position and row being heard,
// within a few tens of milliseconds. A source that no longer compiles
// leaves the old song playing and keeps the compiler's message until a
// save that compiles.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_watch.h"
#include "one_pass.h"
#include "mixer/output.h"
#include "module/song.h"
#include "position_log.h"

namespace qz5m::play {

// Sets next up to go on where another song is heard, as a jump to order and
// row would leave it: the new song's own speed, tempo and global volume,
// the jump due at its first tick, which comes at once; every channel
// cleared and every voice silenced, for a clean restart. A position the new
// song does not have is treated as any jump is (order entry 0, row 0).
// The player then plays next.
void continueAt(mix::Player& player, song::Module& next, int32_t order, int32_t row);

class LiveReload {
public:
    LiveReload(const std::string& path, PositionLog& log, tools::FileWatch::Method method = tools::FileWatch::Method::native);
    LiveReload(const LiveReload&) = delete;
    LiveReload& operator=(const LiveReload&) = delete;
    // Releases the songs it loaded: playback must have stopped.
    ~LiveReload();

    // On the main thread, often: a change on disk is compiled and handed to
    // playback to go on from heard (the start of the song when nothing has
    // been heard yet). Returns true when a new song was handed over.
    bool poll(const std::optional<RowHeard>& heard);

    // Readable when a change is reported (see FileWatch); -1 when polling.
    int notifyDescriptor() const { return watch_.notifyDescriptor(); }
    // The compiler's message for the last save, or empty when it compiled.
    const std::string& error() const { return error_; }
    // Songs handed over and taken by playback so far, and saves that did
    // not compile.
    int reloads() const { return reloads_; }
    int failedSaves() const { return failedSaves_; }
    // The song handed over by the last poll that returned true; it is only
    // read (its song length and channels).
    const song::Module& handedOver() const { return *lastHandedOver_; }
    // One pass of it, from its start.
    const tools::OnePass& handedOverPass() const { return lastPass_; }

private:
    struct Handover {
        song::Module* next = nullptr;
        int32_t order = 0;
        int32_t row = 0;
        PositionLog* log = nullptr;
        std::atomic<bool> taken{false};
    };
    static void take(mix::Player& player, void* context);
    void settleHandover();

    std::string path_;
    PositionLog& log_;
    tools::FileWatch watch_;
    bool changePending_ = false;
    std::string error_;
    int reloads_ = 0;
    int failedSaves_ = 0;
    Handover handover_;
    mix::PlaybackSwitch request_{};
    bool handing_ = false;               // a request is out
    const song::Module* lastHandedOver_ = nullptr;
    tools::OnePass lastPass_;
    song::Module* playing_ = nullptr;    // the last song taken, when it is one of ours
};

}  // namespace qz5m::play
