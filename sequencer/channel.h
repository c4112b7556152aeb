// What the sequencer keeps about one track of the song between ticks, and the
// change flags that tell the voice update what to refresh after each tick.
#pragma once

#include <cstdint>

namespace qz5m::mix {
struct Voice;
}

namespace qz5m::seq {

// Channel::changeFlags bits.
inline constexpr uint8_t changeFrequency = 0x01;
inline constexpr uint8_t changeVolume = 0x02;
inline constexpr uint8_t changePanning = 0x04;
inline constexpr uint8_t changeTrigger = 0x08;
inline constexpr uint8_t changeRewind = 0x20;

inline constexpr int channelCapacity = 32;

// Channel::volume after a slide or a volume command (effect 12 may store more).
inline constexpr int32_t maxVolume = 64;

struct Channel {
    uint8_t noteIndex;
    uint8_t changeFlags;
    mix::Voice* voice;
    int32_t period;
    int32_t volume;
    int32_t panning;
    int32_t volumeDelta;
    int32_t periodDelta;
    int32_t volumeEnvelopeTick;
    int32_t volumeEnvelopePoint;
    int32_t volumeEnvelopeFixed;
    int32_t volumeEnvelopeValue;
    int32_t volumeEnvelopeStep;
    uint8_t volumeEnvelopeDone;
    int32_t panningEnvelopeTick;
    int32_t panningEnvelopePoint;
    int32_t panningEnvelopeFixed;
    int32_t panningEnvelopeValue;
    int32_t panningEnvelopeStep;
    uint8_t panningEnvelopeDone;
    int32_t fadeoutVolume;
    int32_t autoVibratoPosition;
    int32_t autoVibratoSweepCount;
    uint8_t keyOff;
    uint8_t instrumentIndex;
    uint8_t realNote;
    int32_t notePeriod;
    uint8_t lastEffect;
    int32_t sampleOffsetMemory;
    uint8_t portaDownMemory;
    uint8_t portaUpMemory;
    uint8_t extraFinePortaDownMemory;
    uint8_t extraFinePortaUpMemory;
    uint8_t volumeSlideMemory;
    uint8_t panningSlideMemory;
    uint8_t retrigVolumeChange;
    uint8_t retrigInterval;
    int32_t portaTarget;
    uint8_t portaSpeed;
    int8_t vibratoPosition;
    uint8_t vibratoSpeed;
    uint8_t vibratoDepth;
    int8_t tremoloPosition;
    uint8_t tremoloSpeed;
    uint8_t tremoloDepth;
    uint8_t tremorCounter;
    uint8_t tremorOnTicks;
    uint8_t tremorOffTicks;
    int32_t patternLoopRow;
    int32_t patternLoopCount;
    uint8_t waveControl;
    uint8_t fineVolumeSlideMemory;
    uint8_t finePortaUpMemory;
    uint8_t finePortaDownMemory;
};

}  // namespace qz5m::seq
