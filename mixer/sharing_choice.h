// Whether handing work to helper threads pays, measured rather than
// assumed. Another program busy on a core, or cores that the system shares
// out among more programs than it has, can make helpers slow the thread they
// help more than they add. So the work is delivered in windows of chunks,
// each done either by the calling thread alone or shared with the helpers:
// first a short one of each to measure (after one alone that warms up and
// counts for nothing), then long windows in whichever way
// delivered faster, and now and then a short one the other way, in case the
// machine has changed. A shared window that falls behind what the calling
// thread alone would have done ends at once, and sharing is then tried
// again only after twice as long as the time before, so that a machine where
// it never pays costs next to nothing.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace qz5m::mix {

class SharingChoice {
public:
    using Clock = std::chrono::steady_clock;

    // ahead: how many chunks the calling thread may compute beyond the one
    // due, which a shared window may thus lag without falling behind.
    SharingChoice(bool helpers, int32_t ahead, Clock::time_point now) : helpers_(helpers), slack_(ahead), began_(now)
    {
    }

    // Whether the chunks started now may go to the helpers.
    bool sharing() const { return sharing_; }

    // Counts a chunk delivered; at the end of a window, measures it and
    // chooses the way of the next.
    void delivered(Clock::time_point now)
    {
        if (!helpers_)
            return;
        ++count_;
        const double elapsed = std::chrono::duration<double>(now - began_).count();
        const bool behind = sharing_ && alone() > 0.0 && elapsed > alone() * (count_ + slack_);
        if (count_ < (probing_ ? probeChunks : longChunks) && !behind)
            return;
        if (windows_ > 0)
            secondsPerChunk_[sharing_ ? 1 : 0] = elapsed / count_;
        if (probing_ && sharing_)
            probeGap_ = shared() < alone() ? firstProbeGap : std::min(2 * probeGap_, lastProbeGap);
        ++windows_;
        count_ = 0;
        began_ = now;
        const bool sharingFaster = shared() > 0.0 && shared() < alone();
        probing_ = windows_ <= 2 || windows_ == nextProbe_;
        if (windows_ <= 2) {
            sharing_ = windows_ == 2;  // the second window measures alone, the third sharing
        } else if (probing_) {
            sharing_ = !sharingFaster;
        } else {
            sharing_ = sharingFaster;
            if (windows_ > nextProbe_)
                nextProbe_ = windows_ + probeGap_;
        }
    }

private:
    // Short windows only measure; the long ones take most of the work.
    static constexpr int32_t probeChunks = 16;
    static constexpr int32_t longChunks = 96;
    // Long windows between two measuring ones.
    static constexpr int64_t firstProbeGap = 3;
    static constexpr int64_t lastProbeGap = 48;

    double alone() const { return secondsPerChunk_[0]; }
    double shared() const { return secondsPerChunk_[1]; }

    bool helpers_;
    int32_t slack_;
    bool sharing_ = false;  // the first window measures the calling thread alone
    bool probing_ = true;
    Clock::time_point began_;
    int32_t count_ = 0;
    int64_t windows_ = 0;
    int64_t nextProbe_ = 0;
    int64_t probeGap_ = firstProbeGap;
    double secondsPerChunk_[2] = {0.0, 0.0};  // alone, shared
};

}  // namespace qz5m::mix
