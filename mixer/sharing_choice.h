// Whether handing work to helper threads pays, measured rather than
// assumed. Another program busy on a core, or cores that the system shares
// out among more programs than it has, can make helpers slow the thread they
// help more than they add. So the work is done in windows of chunks, each
// either by the calling thread alone or shared with the helpers: first a
// short shared one that warms the helpers up and counts for nothing, then a
// short one of each way to measure, then long windows in whichever way was
// faster, and now and then a short one the other way, in case the machine
// has changed. A shared window that falls behind what the calling thread
// alone would have done ends at once, and sharing is then tried again only
// after twice as long as the time before, so that a machine where it never
// pays costs next to nothing.
//
// A window counts the chunks the calling thread started (computed, or
// recorded for a helper), not those delivered: a helper's chunk is delivered
// a little later, so counting deliveries would charge a shared window for
// filling the pipeline and credit the window after it with emptying it. And
// the ways are compared by time per unit of work (about a chunk's frames
// times the voices sounding in it), not per chunk: two windows a moment
// apart can hold a quiet and a busy stretch of the song. After a change of
// way, the first few chunks are not measured: the helpers' last chunks of a
// shared window may still be arriving, or helpers that slept may still be
// waking (though a shared window that falls behind ends even then). Nor is
// the time the caller's consumer takes over the chunks delivered: it is the
// same either way, and a consumer that writes out in large pieces now and
// then would make it noise.
//
// Where the system shares the cores out among programs rather than threads
// (as Linux does by session, or by control group), a helper on a machine
// busy with other programs takes its core time from the thread it helps:
// sharing then only adds its own costs, and windows a moment apart are too
// unlike under a load that comes and goes to tell. So a window alone in
// which the process had clearly less than a core to itself (its processor
// time against the time passed) counts as a busy machine, and the next
// measure of sharing waits as after one that did not pay.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace qz5m::mix {

class SharingChoice {
public:
    using Clock = std::chrono::steady_clock;
    // The processor time the process has used; none where the system
    // cannot tell it from the time passed.
    using ProcessorTime = Clock::duration (*)();

    // ahead: how many chunks the calling thread may compute beyond the one
    // due, which a shared window may thus lag without falling behind.
    SharingChoice(bool helpers, int32_t ahead, Clock::time_point now, ProcessorTime processorTime = nullptr)
        : helpers_(helpers), slack_(ahead), sharing_(helpers), began_(now), processorTime_(processorTime)
    {
        beginWindow(now);
    }

    // Whether the chunks started now may go to the helpers.
    bool sharing() const { return sharing_; }

    // Leaves time spent outside the work out of the window (see above).
    void exclude(Clock::duration spent) { excluded_ += spent; }

    // Counts a chunk started, of the given work (at least 1); at the end of
    // a window, measures it and chooses the way of the next.
    void started(Clock::time_point now, double work)
    {
        if (!helpers_)
            return;
        ++count_;
        work_ += std::max(work, 1.0);
        const double elapsed = std::chrono::duration<double>(now - began_ - excluded_).count();
        const bool behind = sharing_ && alone() > 0.0 && elapsed > alone() * work_ * (1.0 + double(slack_) / count_);
        if (settling_ > 0 && !behind) {
            // Settling still: the window begins after these chunks.
            if (count_ == settling_) {
                settling_ = 0;
                count_ = 0;
                work_ = 0.0;
                excluded_ = Clock::duration::zero();
                beginWindow(now);
            }
            return;
        }
        settling_ = 0;
        if (count_ < windowChunks() && !behind)
            return;
        if (windows_ > 0)
            secondsPerWork_[sharing_ ? 1 : 0] = elapsed / work_;
        if (!sharing_ && windows_ > 0)
            busy_ = busyMachine(now);
        if (probing_ && sharing_)
            probeGap_ = sharingPays() ? firstProbeGap : std::min(2 * probeGap_, lastProbeGap);
        ++windows_;
        count_ = 0;
        work_ = 0.0;
        excluded_ = Clock::duration::zero();
        const bool wasSharing = sharing_;
        beginWindow(now);
        const bool sharingFaster = sharingPays();
        probing_ = windows_ <= 2 || windows_ == nextProbe_;
        if (windows_ <= 2) {
            sharing_ = windows_ == 2;  // the second window measures alone, the third shared
        } else if (probing_) {
            sharing_ = !sharingFaster;
        } else {
            sharing_ = sharingFaster;
            if (windows_ > nextProbe_)
                nextProbe_ = windows_ + probeGap_;
        }
        if (sharing_ && busy_ && windows_ > 1) {
            // Measured later, as after a shared window that did not pay.
            sharing_ = false;
            probing_ = false;
            probeGap_ = std::min(2 * probeGap_, lastProbeGap);
            nextProbe_ = windows_ + probeGap_;
        }
        if (sharing_ != wasSharing)
            settling_ = settleChunks;
    }

private:
    void beginWindow(Clock::time_point now)
    {
        began_ = now;
        if (processorTime_)
            processorBegan_ = processorTime_();
    }

    // Whether the process had clearly less than a core to itself in the
    // window that ends now.
    bool busyMachine(Clock::time_point now) const
    {
        if (!processorTime_)
            return false;
        const Clock::duration passed = now - began_;
        return passed > Clock::duration::zero() &&
               double((processorTime_() - processorBegan_).count()) < busyShare * double(passed.count());
    }

    // Short windows only measure; the long ones take most of the work. The
    // first window, which only warms the helpers up, is shorter still.
    static constexpr int32_t warmUpChunks = 8;
    static constexpr int32_t probeChunks = 24;
    static constexpr int32_t longChunks = 96;
    // Chunks not measured after a change of way.
    static constexpr int32_t settleChunks = 8;
    // Long windows between two measuring ones.
    static constexpr int64_t firstProbeGap = 3;
    static constexpr int64_t lastProbeGap = 48;

    int32_t windowChunks() const { return windows_ == 0 ? warmUpChunks : probing_ ? probeChunks : longChunks; }
    // A short shared window measures sharing a little slower than it goes
    // once under way (helpers waking, the first chunks handed out), so a
    // tie within tolerance goes to sharing; a busy core makes it clearly
    // slower.
    static constexpr double tolerance = 1.05;
    // The share of a core below which the machine counts as busy: alone,
    // the calling thread keeps a core of its own busy all the time.
    static constexpr double busyShare = 0.85;
    bool sharingPays() const { return shared() > 0.0 && shared() < alone() * tolerance; }
    double alone() const { return secondsPerWork_[0]; }
    double shared() const { return secondsPerWork_[1]; }

    bool helpers_;
    int32_t slack_;
    bool sharing_;  // the first window, with helpers, shares
    bool probing_ = true;
    Clock::time_point began_;
    Clock::duration excluded_{};
    int32_t count_ = 0;
    int32_t settling_ = 0;
    double work_ = 0.0;
    int64_t windows_ = 0;
    int64_t nextProbe_ = 0;
    int64_t probeGap_ = firstProbeGap;
    double secondsPerWork_[2] = {0.0, 0.0};  // alone, shared
    ProcessorTime processorTime_;
    Clock::duration processorBegan_{};
    bool busy_ = false;  // the last window alone found the machine busy
};

}  // namespace qz5m::mix
