// The voice mixer's frame loops. A pass hands them a stretch of frames that
// crosses no loop boundary and no ramp end, so they only count frames.
//
// Positions are 32.32 numbers in one 64-bit word. Each advance clears the
// lowest fraction bit before adding (or subtracting) the step; after the
// first frame that bit is always the step's own lowest bit, so the position
// with bit 0 cleared moves by a fixed delta every frame:
//   forward:  (step with bit 0 cleared)
//   backward: -(step + its lowest bit)
// Frame k therefore sits at first + k * delta, which keeps the frames
// independent of each other. Bit 0 never reaches the weight (the fraction is
// shifted right by one) nor the integer part, so the loops use the cleared
// positions throughout.
#pragma once

#include <cmath>
#include <cstdint>

namespace qz5m::mix {

// Local to each file that includes it: processor-specific files compile these
// with other instructions, and their copies must never stand in for the
// portable ones.
namespace {

// 2^-31: the weight is the fraction's top 31 bits taken as a signed integer.
inline constexpr double weightScale = 1.0 / 2147483648.0;

struct FrameRun {
    const int16_t* data;
    uint64_t first;  // position of frame 0, bit 0 cleared
    uint64_t delta;  // per frame, modulo 2^64
};

inline uint64_t positionDelta(uint64_t step, bool backward)
{
    const uint64_t lowBit = step & 1;
    return backward ? 0 - (step + lowBit) : step - lowBit;
}

// Where a voice stands after count >= 1 frames of a run: the last advance
// leaves the step's lowest bit in place.
inline uint64_t positionAfter(const FrameRun& run, int32_t count, uint64_t step)
{
    return run.first + static_cast<uint64_t>(count) * run.delta + (step & 1);
}

// Sample readers. Inside: the run provably reads only frames that exist.
// Guarded: any frame outside the sample's frames reads as 0 (a backward voice
// a hair before frame 0, a loop reaching past the data).
struct InsideReader {
    const int16_t* data;
    int32_t at(int32_t index) const { return data[index]; }
};

struct GuardedReader {
    const int16_t* data;
    int64_t readable;  // frames that may be read: length plus the extra frames
    int32_t at(int32_t index) const
    {
        return index >= 0 && index < readable ? data[index] : 0;
    }
};

// The interpolated sample value of the frame at position q. Exact in double:
// the numerator s0 * 2^31 + weight * (s1 - s0) has fewer than 50 bits.
template <typename Reader>
inline double interpolate(const Reader& reader, uint64_t q)
{
    const int32_t index = static_cast<int32_t>(q >> 32);
    const int32_t weight = static_cast<int32_t>(static_cast<uint32_t>(q) >> 1);
    const int32_t s0 = reader.at(index);
    const int32_t s1 = reader.at(index + 1);
    return s0 + weight * weightScale * (s1 - s0);
}

// Frames with fixed gains.
template <typename Reader>
inline void mixFixedGains(float* out, const Reader& reader, uint64_t first, uint64_t delta,
                          int32_t count, double left, double right)
{
    uint64_t q = first;
    for (int32_t k = 0; k < count; ++k, q += delta, out += 2) {
        const double x = interpolate(reader, q);
        out[0] = static_cast<float>(out[0] + x * left);
        out[1] = static_cast<float>(out[1] + x * right);
    }
}

// Frames whose gains grow by a fixed increment after each frame, the running
// gains kept in double; left and right come back as the gains after the
// last increment.
template <typename Reader>
inline void mixRampedGains(float* out, const Reader& reader, uint64_t first, uint64_t delta,
                           int32_t count, double& left, double& right, double leftStep,
                           double rightStep)
{
    uint64_t q = first;
    double l = left;
    double r = right;
    for (int32_t k = 0; k < count; ++k, q += delta, out += 2) {
        const double x = interpolate(reader, q);
        out[0] = static_cast<float>(out[0] + x * l);
        out[1] = static_cast<float>(out[1] + x * r);
        l += leftStep;
        r += rightStep;
    }
    left = l;
    right = r;
}

// Whether every running gain start + k * step (k up to count) is exact in
// double: start and step are then multiples of 2^-51 (floats of magnitude at
// least 2^-28, or 0) and every sum stays below 2 in magnitude. The running
// sums of mixRampedGains and the products of mixLinearGains then agree, and
// frames can be computed independently of each other.
inline bool gainsGrowExactly(float start, float step, int32_t count)
{
    constexpr float finest = 0x1p-28f;
    constexpr double bound = 1.99;  // below 2 with room for the check's own rounding
    const auto fine = [](float v) { return v == 0.0f || std::fabs(v) >= finest; };
    if (!fine(start) || !fine(step) || count < 0 || count > (1 << 24))
        return false;
    const double end = static_cast<double>(start) + static_cast<double>(count) * static_cast<double>(step);
    return std::fabs(static_cast<double>(start)) < bound && std::fabs(end) < bound;
}

// Frames from..to-1 of a ramp whose gains are exact (gainsGrowExactly):
// frame k takes start + k * step.
template <typename Reader>
inline void mixLinearGains(float* out, const Reader& reader, uint64_t first, uint64_t delta, int32_t from,
                           int32_t to, double leftStart, double rightStart, double leftStep, double rightStep)
{
    uint64_t q = first + static_cast<uint64_t>(from) * delta;
    out += 2 * static_cast<int64_t>(from);
    for (int32_t k = from; k < to; ++k, q += delta, out += 2) {
        const double x = interpolate(reader, q);
        const double left = leftStart + static_cast<double>(k) * leftStep;
        const double right = rightStart + static_cast<double>(k) * rightStep;
        out[0] = static_cast<float>(out[0] + x * left);
        out[1] = static_cast<float>(out[1] + x * right);
    }
}

}  // namespace
}  // namespace qz5m::mix
