// A plain voice mixer written frame by frame, with every advance done the
// long way (clear the lowest fraction bit, add or subtract with carry) and
// every loop turn taken one at a time. The fast mixer must match it bit for
// bit, output and voice registers alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mixer/voice.h"
#include "module/song.h"

namespace qz5m::test {

// Mixes voices into an interleaved stereo float buffer, adding onto what it already holds, and
// advances each voice's registers just as the mixer under test must.
struct ReferenceMixer {
    // Frames a gain change takes; the random test sets it from the player's geometry.
    int32_t rampLength = 128;

    static constexpr float inverse255 = 0.003921569f;

    void mix(mix::Voice* voices, int voiceCount, float* out, int32_t frames) const
    {
        // Zero or negative counts leave both the output and the voices untouched; voices without a
        // sample are skipped.
        if (frames <= 0)
            return;
        for (int v = 0; v < voiceCount; ++v) {
            if (voices[v].sample)
                mixVoice(voices[v], out, frames);
        }
    }

private:
    // Frames outside the sample's data (length plus 8 extra frames) read 0.
    static int32_t frameAt(const song::Sample& s, int32_t i)
    {
        // Index i counts as data up to length + sampleExtraFrames − 1; negative indexes, including
        // a position one before frame 0, read 0.
        if (!s.data || i < 0 || static_cast<int64_t>(i) >= int64_t{s.length} + song::sampleExtraFrames)
            return 0;
        return s.data[i];
    }

    static void mixFrame(mix::Voice& v, float* o, double gainLeft, double gainRight)
    {
        const song::Sample& s = *v.sample;
        // Interpolation weight from the top 31 fraction bits, in [0, 1): a fraction of 0x80000000
        // gives 0x40000000 / 2^31 = 0.5.
        const double w = static_cast<int32_t>(v.positionFraction >> 1) * (1.0 / 2147483648.0);
        const double a = frameAt(s, v.position);
        // The next index is formed unsigned, so position + 1 never overflows a signed int; from −1
        // it gives frame 0.
        const double b = frameAt(s, static_cast<int32_t>(static_cast<uint32_t>(v.position) + 1));
        const double x = a + w * (b - a);
        // Each add is rounded to float, so every voice adds onto the rounded sums of the voices
        // before it.
        o[0] = static_cast<float>(o[0] + x * gainLeft);
        o[1] = static_cast<float>(o[1] + x * gainRight);
        // The lowest fraction bit, already left out of the weight, is dropped from the position
        // before it advances.
        v.positionFraction &= ~1u;
        uint32_t integer = static_cast<uint32_t>(v.position);
        if (v.direction == mix::directionBackward) {
            // Backward: subtract the 32.32 step with a borrow out of the fraction; unsigned
            // arithmetic keeps a wrap below zero defined.
            const uint32_t borrow = v.positionFraction < v.stepFraction ? 1 : 0;
            v.positionFraction -= v.stepFraction;
            integer -= static_cast<uint32_t>(v.step) + borrow;
        } else {
            // Forward: bit 32 of the 64-bit sum is the carry into the whole frames.
            const uint64_t sum = uint64_t{v.positionFraction} + v.stepFraction;
            v.positionFraction = static_cast<uint32_t>(sum);
            integer += static_cast<uint32_t>(v.step) + static_cast<uint32_t>(sum >> 32);
        }
        v.position = static_cast<int32_t>(integer);
    }

    // Works in runs, each ending at the call's end, at the next loop boundary or at the end of a
    // ramp; after a boundary the loop rule moves the voice and the next run starts.
    void mixVoice(mix::Voice& v, float* out, int32_t frames) const
    {
        const song::Sample& s = *v.sample;
        const uint32_t loopEnd = s.loopStart + s.loopLength;
        int32_t left = frames;
        for (;;) {
            int32_t count = left;
            bool reached = false;
            // Position in 2^−32-frame units, held signed so that positions before frame 0 compare
            // correctly.
            const int64_t position = static_cast<int64_t>(v.position) * 4294967296LL + v.positionFraction;
            int64_t d;
            if (v.direction == mix::directionBackward) {
                d = position - static_cast<int64_t>(s.loopStart) * 4294967296LL;
            } else {
                // Forward and past the loop end, the voice plays on to the sample's length;
                // otherwise it runs to the loop end.
                const int64_t b = v.position > static_cast<int32_t>(loopEnd) ? s.length : loopEnd;
                d = b * 4294967296LL - position;
            }
            // A negative or huge distance sets no boundary in this run.
            if (d >= 0 && d < (int64_t{1} << 56)) {
                // Distance and step are converted to 2^−24-frame units, and the frames needed are
                // the rounded-up quotient: 2 frames at step 1.5 need ceil(2 / 1.5) = 2; a zero
                // step counts with 97391 units so the count stays finite.
                const uint64_t units = static_cast<uint64_t>(d / 4294967296LL) * (1u << 24) +
                                       (static_cast<uint64_t>(d % 4294967296LL) >> 8);
                uint64_t stepUnits = uint64_t{static_cast<uint32_t>(v.step)} * (1u << 24) + (v.stepFraction >> 8);
                if (stepUnits == 0)
                    stepUnits = 24932236u >> 8;
                const uint64_t n = units / stepUnits + (units % stepUnits != 0 ? 1 : 0);
                if (n <= static_cast<uint64_t>(count)) {
                    count = static_cast<int32_t>(n);
                    reached = true;
                }
            }
            // Kept so that a run shortened by the ramp's end can be recognised and resumed below.
            const int32_t countBeforeRamp = count;

            int32_t ramp;
            float leftStep, rightStep;
            // A ramp carries over only while frames remain and neither target has changed since it
            // was set; otherwise a fresh one is computed.
            if (v.rampFramesLeft != 0 && v.leftTarget == v.leftTargetSeen && v.rightTarget == v.rightTargetSeen) {
                ramp = v.rampFramesLeft;
                leftStep = v.leftRampStep;
                rightStep = v.rightRampStep;
            } else {
                v.leftTargetSeen = v.leftTarget;
                v.rightTargetSeen = v.rightTarget;
                // Gains are 8.8 fixed point, so the change counts from the whole part: a gain of
                // 63 × 256 + 128 against target 63 gives 0.
                const int32_t dl = v.leftTarget - static_cast<int32_t>(v.leftGain / 256);
                const int32_t dr = v.rightTarget - static_cast<int32_t>(v.rightGain / 256);
                const float inverseRamp = 1.0f / static_cast<float>(rampLength);
                leftStep = dl != 0 ? static_cast<float>(dl * static_cast<double>(inverse255) *
                                                        static_cast<double>(inverseRamp))
                                   : 0.0f;
                rightStep = dr != 0 ? static_cast<float>(dr * static_cast<double>(inverse255) *
                                                         static_cast<double>(inverseRamp))
                                    : 0.0f;
                v.leftRampStep = leftStep;
                v.rightRampStep = rightStep;
                // Either side changing starts a full rampLength ramp on both sides, the unchanged
                // side with step 0.
                ramp = dl != 0 || dr != 0 ? rampLength : 0;
                v.rampFramesLeft = ramp;
            }
            if (ramp > 0)
                count = std::min(count, ramp);

            const float tL = static_cast<float>(v.leftTarget * static_cast<double>(inverse255));
            const float tR = static_cast<float>(v.rightTarget * static_cast<double>(inverse255));
            // The current gain goes through float first, then accumulates the float steps in
            // double.
            double cL = static_cast<float>(v.leftGain / 256.0 * static_cast<double>(inverse255));
            double cR = static_cast<float>(v.rightGain / 256.0 * static_cast<double>(inverse255));

            if (ramp > 0) {
                for (int32_t k = 0; k < count; ++k) {
                    mixFrame(v, out + 2 * k, cL, cR);
                    cL += leftStep;
                    cR += rightStep;
                }
            } else {
                // Without a ramp, frames go in pairs at the target gains, and an odd last frame
                // goes at the current gain, which differs from the target when the gain has a
                // fraction.
                int32_t k = 0;
                for (; k + 1 < count; k += 2) {
                    mixFrame(v, out + 2 * k, tL, tR);
                    mixFrame(v, out + 2 * k + 2, tL, tR);
                }
                if (k < count)
                    mixFrame(v, out + 2 * k, cL, cR);
            }
            left -= count;
            out += 2 * count;

            if (ramp > 0) {
                if (count > 0) {
                    // The ramped gain goes back to 8.8 fixed point, rounded to nearest.
                    v.leftGain = static_cast<uint32_t>(std::llrint(cL * 255.0 * 256.0));
                    v.rightGain = static_cast<uint32_t>(std::llrint(cR * 255.0 * 256.0));
                }
                v.rampFramesLeft -= count;
                // A finished ramp snaps exactly to target × 256 and clears its steps; if it ended
                // before the run would have, the loop goes round again to mix the rest at the
                // targets.
                if (v.rampFramesLeft == 0) {
                    v.leftRampStep = 0.0f;
                    v.rightRampStep = 0.0f;
                    v.leftGain = static_cast<uint32_t>(v.leftTarget) * 256u;
                    v.rightGain = static_cast<uint32_t>(v.rightTarget) * 256u;
                    if (count < countBeforeRamp)
                        continue;
                }
            }
            // Unreached at this point means the run covered every frame left.
            if (!reached)
                return;

            if ((s.loopType & song::loopForward) && s.loopLength != 0) {
                // Signed, so that a position a hair before frame 0 stays put.
                v.position = static_cast<int32_t>(static_cast<uint32_t>(v.position) - s.loopLength);
                // Repeats while the voice is still past the end, as when a voice entered beyond
                // the loop end reaches the sample's length: length 100 with loop 10 + 20 goes 100,
                // 80, 60, 40, 20.
                while (v.position >= static_cast<int32_t>(loopEnd))
                    v.position = static_cast<int32_t>(static_cast<uint32_t>(v.position) - s.loopLength);
            } else if ((s.loopType & song::loopPingPong) && s.loopLength != 0) {
                // Each turn mirrors the 32.32 position about the bound it crossed, less one unit,
                // and flips direction, repeating until inside: backward at 3.25 with start 4
                // becomes 8 − 3.25 − 2^−32.
                uint64_t p = (uint64_t{static_cast<uint32_t>(v.position)} << 32) | v.positionFraction;
                for (;;) {
                    if (v.direction != mix::directionBackward) {
                        p = (uint64_t{loopEnd} << 33) - p - 1;
                        v.direction = mix::directionBackward;
                        if (static_cast<int32_t>(p >> 32) >= static_cast<int32_t>(s.loopStart))
                            break;
                    } else {
                        p = (uint64_t{s.loopStart} << 33) - p - 1;
                        v.direction = mix::directionForward;
                        if (static_cast<int32_t>(p >> 32) < static_cast<int32_t>(loopEnd))
                            break;
                    }
                }
                v.position = static_cast<int32_t>(p >> 32);
                v.positionFraction = static_cast<uint32_t>(p);
            } else {
                // Without a loop the voice ends: its sample is cleared, and the rest of the call
                // gets nothing from it.
                v.sample = nullptr;
                v.position = 0;
                v.positionFraction = 0;
                return;
            }
            if (left == 0)
                return;
        }
    }
};

}  // namespace qz5m::test
