#include "sequencer/envelope.h"

#include <algorithm>

#include "sequencer/pitch.h"

namespace qz5m::seq {

namespace {

// Point counts, loop and sustain indices come from the song unchecked. Only
// the points a file can hold count, so reading the point after the one being
// approached (or, when placing a position, the one after that) stays inside
// the array, where unused points read (0, 0).
static_assert(song::envelopeFilePoints + 2 <= song::envelopeCapacity);

int usablePoints(uint8_t count) { return std::min<int>(count, song::envelopeFilePoints); }

int32_t toFixed(uint16_t y) { return static_cast<int32_t>(static_cast<uint32_t>(y) << 16); }

// The upper 16 bits of a 16.16 value, as a signed number.
int32_t wholePart(int32_t fixed) { return static_cast<int16_t>(static_cast<uint32_t>(fixed) >> 16); }

// 16.16 increment per tick between two points; 0 for points at one tick.
int32_t stepBetween(const song::EnvelopePoint& from, const song::EnvelopePoint& to)
{
    const int32_t ticks = static_cast<int32_t>(to.x) - from.x;
    if (ticks == 0)
        return 0;
    // Both heights are scaled to 16.16 in 32 bits: above 32,767 (a damaged
    // song; heights are 0..64) they wrap, and the step comes out of the
    // wrapped rise. Only INT32_MIN / -1 would not fit; it wraps as well.
    const int32_t rise = static_cast<int32_t>(static_cast<uint32_t>(toFixed(to.y)) - static_cast<uint32_t>(toFixed(from.y)));
    if (ticks == -1)
        return static_cast<int32_t>(0u - static_cast<uint32_t>(rise));
    return rise / ticks;
}

}  // namespace

EnvelopeState volumeEnvelopeState(Channel& c)
{
    return {c.volumeEnvelopeTick,  c.volumeEnvelopePoint, c.volumeEnvelopeFixed,
            c.volumeEnvelopeValue, c.volumeEnvelopeStep,  c.volumeEnvelopeDone};
}

EnvelopeState panningEnvelopeState(Channel& c)
{
    return {c.panningEnvelopeTick,  c.panningEnvelopePoint, c.panningEnvelopeFixed,
            c.panningEnvelopeValue, c.panningEnvelopeStep,  c.panningEnvelopeDone};
}

EnvelopeShape volumeEnvelopeShape(const song::Instrument& i)
{
    return {i.volumeEnvelope.points, usablePoints(i.volumePointCount), i.volumeEnvelopeFlags,
            i.volumeSustainPoint,    i.volumeLoopStart,                i.volumeLoopEnd};
}

EnvelopeShape panningEnvelopeShape(const song::Instrument& i)
{
    return {i.panningEnvelope.points, usablePoints(i.panningPointCount), i.panningEnvelopeFlags,
            i.panningSustainPoint,    i.panningLoopStart,                 i.panningLoopEnd};
}

void envelopeStep(Channel& channel, const EnvelopeState& e, const EnvelopeShape& shape, uint8_t changeBit)
{
    const int n = shape.count;
    if (e.point >= 0 && e.point < n) {
        if (e.tick == shape.points[e.point].x) {
            // The loop is tested before the end and the sustain. A loop that
            // starts on a point not in use is ignored.
            if ((shape.flags & song::envelopeLoop) && e.point == shape.loopEnd && shape.loopStart < n) {
                e.point = shape.loopStart;
                e.tick = shape.points[e.point].x;
            }
            const song::EnvelopePoint& from = shape.points[e.point];
            const song::EnvelopePoint& to = shape.points[e.point + 1];
            if (e.point == n - 1) {
                e.value = from.y;
                e.done = 1;
                channel.changeFlags |= changeBit;
                return;
            }
            // Held at the sustain point until the key is released.
            if ((shape.flags & song::envelopeSustain) && e.point == shape.sustainPoint && !channel.keyOff) {
                e.value = from.y;
                channel.changeFlags |= changeBit;
                return;
            }
            e.step = stepBetween(from, to);
            e.fixed = toFixed(from.y);
            ++e.point;
        } else {
            // Malformed points (x not rising) never meet the tick again;
            // the value then wraps instead of overflowing.
            e.fixed = wrappingAdd(e.fixed, e.step);
        }
    }
    e.value = wholePart(e.fixed);
    e.tick = wrappingAdd(e.tick, 1);
    channel.changeFlags |= changeBit;
}

void stepEnvelopes(Channel& channel, const song::Instrument& instrument)
{
    if ((instrument.volumeEnvelopeFlags & song::envelopeOn) && !channel.volumeEnvelopeDone)
        envelopeStep(channel, volumeEnvelopeState(channel), volumeEnvelopeShape(instrument), changeVolume);
    if ((instrument.panningEnvelopeFlags & song::envelopeOn) && !channel.panningEnvelopeDone)
        envelopeStep(channel, panningEnvelopeState(channel), panningEnvelopeShape(instrument), changePanning);
}

void stepFadeout(Channel& channel, const song::Instrument& instrument)
{
    if (!channel.keyOff)
        return;
    channel.fadeoutVolume = std::max(channel.fadeoutVolume - instrument.fadeout, 0);
    channel.changeFlags |= changeVolume;
}

void setVolumeEnvelopePosition(Channel& channel, const song::Instrument& instrument, uint8_t position)
{
    const EnvelopeShape shape = volumeEnvelopeShape(instrument);
    if (!(shape.flags & song::envelopeOn) || shape.count == 0)
        return;
    const int n = shape.count;
    int j = 0;
    while (position > shape.points[j + 1].x && j < n)
        ++j;
    channel.volumeEnvelopePoint = j;
    if (j >= n - 1) {
        channel.volumeEnvelopeValue = shape.points[n - 1].y;
        channel.volumeEnvelopeDone = 1;
        return;
    }
    const song::EnvelopePoint& from = shape.points[j];
    const song::EnvelopePoint& to = shape.points[j + 1];
    channel.volumeEnvelopeDone = 0;
    channel.volumeEnvelopeTick = position;
    channel.volumeEnvelopeStep = stepBetween(from, to);
    channel.volumeEnvelopePoint = j + 1;
    const uint32_t fromStart = static_cast<uint32_t>(position - from.x) * static_cast<uint32_t>(channel.volumeEnvelopeStep);
    channel.volumeEnvelopeFixed = static_cast<int32_t>(fromStart + static_cast<uint32_t>(toFixed(from.y)));
    channel.volumeEnvelopeValue = wholePart(channel.volumeEnvelopeFixed);
}

}  // namespace qz5m::seq
