// The instrument envelopes as channels run them: one stepper for both the
// volume and the panning envelope, the fade-out after key release, and the
// jump to a position in the volume envelope.
#pragma once

#include <cstdint>

#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::seq {

// A channel's running state of one envelope.
struct EnvelopeState {
    int32_t& tick;
    int32_t& point;  // the point being approached
    int32_t& fixed;  // 16.16
    int32_t& value;
    int32_t& step;   // 16.16 per tick
    uint8_t& done;
};

// An instrument's envelope as the stepper reads it.
struct EnvelopeShape {
    const song::EnvelopePoint* points;
    int count;  // points in use, never more than a file can hold
    uint8_t flags;
    uint8_t sustainPoint;
    uint8_t loopStart;
    uint8_t loopEnd;
};

EnvelopeState volumeEnvelopeState(Channel& channel);
EnvelopeState panningEnvelopeState(Channel& channel);
EnvelopeShape volumeEnvelopeShape(const song::Instrument& instrument);
EnvelopeShape panningEnvelopeShape(const song::Instrument& instrument);

// One tick of one envelope; sets changeBit on the channel.
void envelopeStep(Channel& channel, const EnvelopeState& state, const EnvelopeShape& shape, uint8_t changeBit);

// Steps each envelope that is switched on and not yet done.
void stepEnvelopes(Channel& channel, const song::Instrument& instrument);

// After key release the fade-out multiplier falls by the instrument's
// fade-out on every tick.
void stepFadeout(Channel& channel, const song::Instrument& instrument);

// Moves the volume envelope to the given tick; used from the next step on.
void setVolumeEnvelopePosition(Channel& channel, const song::Instrument& instrument, uint8_t position);

}  // namespace qz5m::seq
