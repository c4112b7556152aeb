#include "mixer/voice_mixer.h"

#include <cmath>
#include <cstddef>

#include "mixer/channel_routing.h"
#include "mixer/mix_kernels.h"
#include "mixer/mix_frames.h"
#include "mixer/player.h"
#include "mixer/voice.h"

namespace qz5m::mix {

namespace {

constexpr float inverse255 = 1.0f / 255.0f;
// Stands in for a step too small to count in 2^-24 frame units (0 among
// them) in the boundary count only (about 256 Hz at 44.1 kHz), so the count
// never divides by zero; the voice does not move.
constexpr uint64_t substituteStep = 24932236;
// Distances and steps are compared in 2^-24 frame units, and only distances
// below 2^24 frames limit a pass.
constexpr int droppedFractionBits = 8;
constexpr int64_t boundaryHorizon = int64_t{1} << 56;
constexpr uint64_t lowestBit = 1;
constexpr double gainScale = 256.0;  // current gains are 24.8 fixed point
// Mirroring a position that overshot by less than two loop lengths takes at
// most two turns; this only bounds voices whose registers make no sense.
constexpr int maxMirrorTurns = 64;


uint64_t toFixed(uint32_t frames) { return static_cast<uint64_t>(frames) << 32; }
int32_t integerPart(uint64_t position) { return static_cast<int32_t>(position >> 32); }

// Frames of the sample that can be read: its length plus the zero frames
// after it, kept within what a signed 32-bit position can reach.
int64_t readableFrames(const song::Sample& sample)
{
    if (!sample.data)
        return 0;
    const int64_t frames = int64_t{sample.length} + song::sampleExtraFrames;
    return frames < INT32_MAX ? frames : INT32_MAX;
}

// Whether a * b > limit, exactly, without a division where the processor
// multiplies to 128 bits.
bool productExceeds(uint64_t a, uint64_t b, uint64_t limit)
{
#ifdef __SIZEOF_INT128__
    return static_cast<unsigned __int128>(a) * b > limit;
#else
    return b != 0 && a > limit / b;
#endif
}

// True when every frame of the run, and the frame after each, exists.
// Positions only move one way within a run, so the two ends decide.
bool staysInside(const FrameRun& run, int32_t count, int64_t readable)
{
    if (readable < 2)
        return false;
    const int64_t first = static_cast<int64_t>(run.first);
    const int64_t limit = (readable - 1) << 32;
    if (first < 0 || first >= limit)
        return false;
    const int64_t delta = static_cast<int64_t>(run.delta);
    if (count <= 1 || delta == 0)
        return true;
    const uint64_t room = delta > 0 ? static_cast<uint64_t>(limit - 1 - first) : static_cast<uint64_t>(first);
    const uint64_t stride = delta > 0 ? static_cast<uint64_t>(delta) : 0 - static_cast<uint64_t>(delta);
    return !productExceeds(static_cast<uint64_t>(count - 1), stride, room);
}

float gainLevel(int32_t target) { return static_cast<float>(target * static_cast<double>(inverse255)); }

float currentLevel(uint32_t gain)
{
    return static_cast<float>(gain / gainScale * static_cast<double>(inverse255));
}

uint32_t gainFromLevel(double level)
{
    return static_cast<uint32_t>(std::llrint(level * 255.0 * gainScale));
}

float rampIncrement(int32_t difference, float inverseRampLength)
{
    if (difference == 0)
        return 0.0f;
    return static_cast<float>(difference * static_cast<double>(inverse255) *
                              static_cast<double>(inverseRampLength));
}

// Frames of one pass, stopping before the loop boundary ahead when it comes
// within count frames; n may be 0 when the position already stands on it.
struct BoundaryCount {
    int32_t count;
    bool reached;
};

BoundaryCount countToBoundary(int64_t distance, uint64_t step, int32_t count)
{
    if (distance < 0 || distance >= boundaryHorizon)
        return {count, false};
    const uint64_t units = static_cast<uint64_t>(distance) >> droppedFractionBits;
    uint64_t stepUnits = step >> droppedFractionBits;
    if (stepUnits == 0)
        stepUnits = substituteStep >> droppedFractionBits;
    // n > count exactly when count steps stay short of the boundary: most
    // passes end with the call and need no division.
    if (units > 0 && !productExceeds(static_cast<uint64_t>(count), stepUnits, units - 1))
        return {count, false};
    const uint64_t n = (units + stepUnits - 1) / stepUnits;
    if (n > static_cast<uint64_t>(count))
        return {count, false};
    return {static_cast<int32_t>(n), true};
}

// Forward loop: back by the loop length until the position is inside again.
// Compared signed, so a position a hair before frame 0 stays where it is
// rather than being wrapped through the whole 32-bit range.
uint64_t wrapForward(uint64_t position, uint32_t loopStart, uint32_t loopLength)
{
    const uint32_t loopEnd = loopStart + loopLength;
    position -= toFixed(loopLength);
    const int32_t frame = integerPart(position);
    if (frame >= static_cast<int32_t>(loopEnd)) {
        const uint32_t over = static_cast<uint32_t>(frame) - loopEnd;
        position -= toFixed((over / loopLength + 1) * loopLength);
    }
    return position;
}

// Ping-pong loop: mirror at the boundary reached, and again at the other end
// while the position lies outside. A pair of turns moves the position by two
// loop lengths, so whole pairs are taken at once.
uint64_t mirror(uint64_t position, bool& backward, uint32_t loopStart, uint32_t loopLength)
{
    const uint32_t loopEnd = loopStart + loopLength;
    const uint64_t start = toFixed(loopStart);
    const uint64_t end = toFixed(loopEnd);
    const uint64_t pair = toFixed(loopLength) << 1;
    if (pair != 0) {
        if (!backward) {
            const int64_t over = static_cast<int64_t>(position - end);
            if (over >= 0 && static_cast<uint64_t>(over) >= pair)
                position -= static_cast<uint64_t>(over) / pair * pair;
        } else {
            const int64_t under = static_cast<int64_t>(start - position);
            if (under > 0 && static_cast<uint64_t>(under) > pair)
                position += (static_cast<uint64_t>(under) - 1) / pair * pair;
        }
    }
    for (int turn = 0; turn < maxMirrorTurns; ++turn) {
        if (!backward) {
            position = (end << 1) - position - 1;
            backward = true;
            if (integerPart(position) >= static_cast<int32_t>(loopStart))
                break;
        } else {
            position = (start << 1) - position - 1;
            backward = false;
            if (integerPart(position) < static_cast<int32_t>(loopEnd))
                break;
        }
    }
    return position;
}

// The ramp of a pass: the running one while the targets are those it was set
// up for, else a new full-length one from the current gains to the targets
// (none when the gains already stand on them, in whole units). Its frames
// left; 0 for none.
int32_t rampForPass(Voice& voice, const Ramp& ramp)
{
    if (voice.rampFramesLeft != 0 && voice.leftTarget == voice.leftTargetSeen &&
        voice.rightTarget == voice.rightTargetSeen)
        return voice.rampFramesLeft;
    voice.leftTargetSeen = voice.leftTarget;
    voice.rightTargetSeen = voice.rightTarget;
    const int32_t leftChange = voice.leftTarget - static_cast<int32_t>(voice.leftGain / 256);
    const int32_t rightChange = voice.rightTarget - static_cast<int32_t>(voice.rightGain / 256);
    voice.leftRampStep = rampIncrement(leftChange, ramp.inverse);
    voice.rightRampStep = rampIncrement(rightChange, ramp.inverse);
    voice.rampFramesLeft = leftChange != 0 || rightChange != 0 ? ramp.length : 0;
    return voice.rampFramesLeft;
}

// The frames of one pass. Without kernels (and output) nothing sounds and
// only the voice's registers move on.
struct PassFrames {
    float* out;
    const MixKernels* kernels;
    FrameRun run;
    int32_t count;
    GuardedReader guarded;

    // Reads only frames that exist: the kernels may run it.
    bool inside() const { return kernels && staysInside(run, count, guarded.readable); }
};

// A pass with a ramp: every frame takes the current gains, which then grow
// by the ramp steps; where they arrive becomes the current gains.
void rampPass(Voice& voice, const PassFrames& pass)
{
    const float startLeft = currentLevel(voice.leftGain);
    const float startRight = currentLevel(voice.rightGain);
    const float leftStep = voice.leftRampStep;
    const float rightStep = voice.rightRampStep;
    const FrameRun& run = pass.run;
    double left = startLeft;
    double right = startRight;
    const bool inside = pass.inside();
    if (gainsGrowExactly(startLeft, leftStep, pass.count) && gainsGrowExactly(startRight, rightStep, pass.count)) {
        if (inside)
            pass.kernels->linearGains(pass.out, run.data, pass.guarded.readable, run.first, run.delta, pass.count,
                                      startLeft, startRight, leftStep, rightStep);
        else if (pass.kernels)
            mixLinearGains(pass.out, pass.guarded, run.first, run.delta, 0, pass.count, startLeft, startRight,
                           leftStep, rightStep);
        left += static_cast<double>(pass.count) * leftStep;
        right += static_cast<double>(pass.count) * rightStep;
    } else if (inside) {
        mixRampedGains(pass.out, InsideReader{run.data}, run.first, run.delta, pass.count, left, right, leftStep,
                       rightStep);
    } else if (pass.kernels) {
        mixRampedGains(pass.out, pass.guarded, run.first, run.delta, pass.count, left, right, leftStep, rightStep);
    } else {
        for (int32_t k = 0; k < pass.count; ++k) {
            left += leftStep;
            right += rightStep;
        }
    }
    voice.leftGain = gainFromLevel(left);
    voice.rightGain = gainFromLevel(right);
}

// What a pass without a ramp mixes with: the target gains for pairs of
// frames, the current ones for a lone last frame. Once a ramp has landed the
// two are the same, and a lone frame goes with the pairs.
// A voice faded out (targets and gains 0, as a handed-over voice ends up)
// adds nothing, and its gains need not be worked out.
struct SteadyGains {
    bool silent;
    double targetLeft = 0.0;
    double targetRight = 0.0;
    double currentLeft = 0.0;
    double currentRight = 0.0;

    explicit SteadyGains(const Voice& voice)
        : silent(voice.leftTarget == 0 && voice.rightTarget == 0 && voice.leftGain == 0 && voice.rightGain == 0)
    {
        if (silent)
            return;
        targetLeft = gainLevel(voice.leftTarget);
        targetRight = gainLevel(voice.rightTarget);
        currentLeft = currentLevel(voice.leftGain);
        currentRight = currentLevel(voice.rightGain);
    }
    bool landed() const { return currentLeft == targetLeft && currentRight == targetRight; }
};

// count frames of a pass from frame from on with fixed gains; silent frames
// would add nothing and are skipped.
void mixSteadily(const PassFrames& pass, int32_t from, int32_t count, double left, double right, bool inside)
{
    if (count <= 0 || (left == 0.0 && right == 0.0))
        return;
    const FrameRun& run = pass.run;
    float* out = pass.out + 2 * static_cast<std::ptrdiff_t>(from);
    const uint64_t first = run.first + static_cast<uint64_t>(from) * run.delta;
    if (inside)
        pass.kernels->fixedGains(out, run.data, pass.guarded.readable, first, run.delta, count, left, right);
    else
        mixFixedGains(out, pass.guarded, first, run.delta, count, left, right);
}

// A pass without a ramp: pairs of frames take the target gains, a lone last
// frame the current ones.
void steadyPass(const SteadyGains& gains, const PassFrames& pass)
{
    if (!pass.kernels || gains.silent)
        return;
    const bool inside = pass.inside();
    if (gains.landed()) {
        mixSteadily(pass, 0, pass.count, gains.targetLeft, gains.targetRight, inside);
        return;
    }
    const int32_t paired = pass.count & ~1;
    mixSteadily(pass, 0, paired, gains.targetLeft, gains.targetRight, inside);
    mixSteadily(pass, paired, pass.count - paired, gains.currentLeft, gains.currentRight, false);
}

// One voice for frames frames, pass after pass. Without kernels (and
// output) only the voice's registers move on, exactly as while mixing.
void mixVoice(Voice& voice, float* out, int32_t frames, const MixKernels* kernels, const Ramp& ramp)
{
    const song::Sample& sample = *voice.sample;
    const uint32_t loopStart = sample.loopStart;
    const uint32_t loopLength = sample.loopLength;
    const uint32_t loopEnd = loopStart + loopLength;
    const int64_t readable = readableFrames(sample);
    const uint64_t step = toFixed(static_cast<uint32_t>(voice.step)) | voice.stepFraction;
    uint64_t position = toFixed(static_cast<uint32_t>(voice.position)) | voice.positionFraction;
    bool backward = voice.direction == directionBackward;
    int32_t left = frames;
    // Only ramps change the gains while the voice is mixed.
    SteadyGains steady(voice);

    for (;;) {
        // Signed 32.32 distance to the boundary ahead.
        int64_t distance;
        if (backward) {
            distance = static_cast<int64_t>(position - toFixed(loopStart));
        } else {
            const bool pastLoop = integerPart(position) > static_cast<int32_t>(loopEnd);
            distance = static_cast<int64_t>(toFixed(pastLoop ? sample.length : loopEnd) - position);
        }
        const BoundaryCount boundary = countToBoundary(distance, step, left);
        int32_t count = boundary.count;
        const int32_t countBeforeRamp = count;

        const int32_t rampFrames = rampForPass(voice, ramp);
        if (rampFrames > 0 && rampFrames < count)
            count = rampFrames;

        if (count > 0) {
            const FrameRun run{sample.data, position & ~lowestBit, positionDelta(step, backward)};
            const PassFrames pass{out, kernels, run, count, GuardedReader{sample.data, readable}};
            if (rampFrames > 0)
                rampPass(voice, pass);
            else
                steadyPass(steady, pass);
            position = positionAfter(run, count, step);
        }
        left -= count;
        if (out)
            out += 2 * static_cast<std::ptrdiff_t>(count);

        if (rampFrames > 0) {
            voice.rampFramesLeft -= count;
            steady = SteadyGains(voice);
            if (voice.rampFramesLeft == 0) {
                // The ramp lands exactly on the targets.
                voice.leftRampStep = 0.0f;
                voice.rightRampStep = 0.0f;
                voice.leftGain = static_cast<uint32_t>(voice.leftTarget) * 256u;
                voice.rightGain = static_cast<uint32_t>(voice.rightTarget) * 256u;
                steady = SteadyGains(voice);
                if (count < countBeforeRamp)
                    continue;
            }
        }
        if (!boundary.reached)
            break;

        // A loop of length 0 would wrap or mirror forever: the sample then
        // plays as one without a loop.
        if ((sample.loopType & song::loopForward) && loopLength != 0) {
            position = wrapForward(position, loopStart, loopLength);
        } else if ((sample.loopType & song::loopPingPong) && loopLength != 0) {
            position = mirror(position, backward, loopStart, loopLength);
        } else {
            // The end of a sample without a loop: the voice falls silent.
            voice.sample = nullptr;
            voice.position = 0;
            voice.positionFraction = 0;
            return;
        }
        if (left == 0)
            break;
    }
    voice.position = integerPart(position);
    voice.positionFraction = static_cast<uint32_t>(position);
    voice.direction = backward ? directionBackward : directionForward;
}

// A voice's mixing starts by reading its sample's record, then the sample's
// frames at its position, each likely gone from the nearest cache since the
// last call: they are asked for a voice or two ahead, so that they arrive
// while the voices before mix.
void prefetchAhead(const Voice* table, int32_t v, int32_t count)
{
    if (v + 2 < count && table[v + 2].sample)
        __builtin_prefetch(table[v + 2].sample);
    if (v + 1 < count && table[v + 1].sample) {
        const song::Sample& sample = *table[v + 1].sample;
        const uintptr_t frame = reinterpret_cast<uintptr_t>(sample.data) +
                                static_cast<uintptr_t>(static_cast<uint32_t>(table[v + 1].position)) * sizeof(int16_t);
        __builtin_prefetch(reinterpret_cast<const void*>(frame));
    }
}

}  // namespace

void mix(Player& player, float* output, int32_t frames)
{
    const Ramp ramp = player.geometry.ramp();
    const uint32_t muted = player.mutedChannels.load(std::memory_order_relaxed);
    if (muted == 0) {
        mixVoices(ramp, player.voices, voiceCount, output, frames);
        return;
    }
    float* outputs[routedChannels];
    for (int c = 0; c < routedChannels; ++c)
        outputs[c] = muted & (uint32_t{1} << c) ? nullptr : output;
    mixVoicesRouted(ramp, player.voices, voiceCount, outputs, frames);
}

void mixVoices(const Ramp& ramp, Voice* table, int32_t count, float* output, int32_t frames)
{
    if (!table || !output || frames <= 0)
        return;
    const MixKernels* kernels = &mixKernels();
    for (int32_t v = 0; v < count; ++v) {
        prefetchAhead(table, v, count);
        if (table[v].sample)
            mixVoice(table[v], output, frames, kernels, ramp);
    }
}

void mixVoicesRouted(const Ramp& ramp, Voice* table, int32_t count, float* const* channelOutputs, int32_t frames)
{
    if (!table || !channelOutputs || frames <= 0)
        return;
    const MixKernels* kernels = &mixKernels();
    for (int32_t v = 0; v < count; ++v) {
        prefetchAhead(table, v, count);
        if (!table[v].sample)
            continue;
        float* output = channelOutputs[channelOfVoice(table[v].index)];
        mixVoice(table[v], output, frames, output ? kernels : nullptr, ramp);
    }
}

void advanceVoices(const Ramp& ramp, Voice* table, int32_t count, int32_t frames)
{
    if (!table || frames <= 0)
        return;
    for (int32_t v = 0; v < count; ++v) {
        if (table[v].sample)
            mixVoice(table[v], nullptr, frames, nullptr, ramp);
    }
}

}  // namespace qz5m::mix
