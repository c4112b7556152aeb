// Samples and voices for the mixer tests, made the way the loader and the
// voice update leave them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/voice.h"
#include "module/song.h"

namespace qz5m::test {

// A sample with its data in length + 8 frames and the guard frame after the
// loop, as loaded. loopType: song::loopNone, loopForward or loopPingPong.
class OwnedSample {
public:
    OwnedSample(const std::vector<int16_t>& frames, uint8_t loopType = song::loopNone, uint32_t loopStart = 0,
                uint32_t loopLength = 0)
        : data_(frames.size() + song::sampleExtraFrames, 0)
    {
        std::copy(frames.begin(), frames.end(), data_.begin());
        sample_.length = static_cast<uint32_t>(frames.size());
        sample_.data = frames.empty() ? nullptr : data_.data();
        sample_.bitsPerSample = 16;
        sample_.loopType = loopType;
        if (loopType == song::loopNone) {
            sample_.loopStart = 0;
            sample_.loopLength = sample_.length;
        } else {
            sample_.loopStart = loopStart;
            sample_.loopLength = loopLength;
            const uint32_t end = loopStart + loopLength;
            if (end < data_.size() && end > 0)
                data_[end] = loopType == song::loopForward ? data_[loopStart] : data_[end - 1];
        }
    }
    OwnedSample(const OwnedSample&) = delete;
    OwnedSample& operator=(const OwnedSample&) = delete;

    song::Sample* get() { return &sample_; }
    int16_t frame(int32_t i) const { return data_[i]; }

private:
    std::vector<int16_t> data_;
    song::Sample sample_{};
};

// A voice playing sample from frame position at a 32.32 step, its gains
// already settled on the targets (no ramp pending).
inline mix::Voice settledVoice(song::Sample* sample, int32_t position, int32_t step, uint32_t stepFraction,
                               int32_t leftTarget, int32_t rightTarget)
{
    mix::Voice v{};
    v.sample = sample;
    v.position = position;
    v.step = step;
    v.stepFraction = stepFraction;
    v.direction = mix::directionForward;
    v.leftTarget = v.leftTargetSeen = leftTarget;
    v.rightTarget = v.rightTargetSeen = rightTarget;
    v.leftGain = static_cast<uint32_t>(leftTarget) * 256u;
    v.rightGain = static_cast<uint32_t>(rightTarget) * 256u;
    return v;
}

// A freshly triggered voice: gains 0, ramping up to the targets.
inline mix::Voice triggeredVoice(song::Sample* sample, int32_t step, uint32_t stepFraction, int32_t leftTarget,
                                 int32_t rightTarget)
{
    mix::Voice v = settledVoice(sample, 0, step, stepFraction, leftTarget, rightTarget);
    v.leftGain = v.rightGain = 0;
    v.leftTargetSeen = v.rightTargetSeen = 0;
    return v;
}

inline uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Every register, floats compared by their bits.
inline void expectSameVoice(const mix::Voice& a, const mix::Voice& b, const char* where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.sample, b.sample);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.positionFraction, b.positionFraction);
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.stepFraction, b.stepFraction);
    EXPECT_EQ(a.direction, b.direction);
    EXPECT_EQ(a.leftTarget, b.leftTarget);
    EXPECT_EQ(a.rightTarget, b.rightTarget);
    EXPECT_EQ(a.leftTargetSeen, b.leftTargetSeen);
    EXPECT_EQ(a.rightTargetSeen, b.rightTargetSeen);
    EXPECT_EQ(a.leftGain, b.leftGain);
    EXPECT_EQ(a.rightGain, b.rightGain);
    EXPECT_EQ(floatBits(a.leftRampStep), floatBits(b.leftRampStep));
    EXPECT_EQ(floatBits(a.rightRampStep), floatBits(b.rightRampStep));
    EXPECT_EQ(a.rampFramesLeft, b.rampFramesLeft);
}

}  // namespace qz5m::test
