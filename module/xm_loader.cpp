#include "module/xm_loader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "module/byte_reader.h"
#include "module/instrument_reader.h"
#include "module/pattern_reader.h"
#include "module/playback_hooks.h"
#include "module/resource_stream.h"
#include "module/xm_format.h"
#include "sequencer/sequencer.h"

namespace qz5m::song {

namespace {

Module* current = nullptr;

// H itself is the first field that it counts.
constexpr uint32_t headerSizeField = 4;

// Offsets within the file header after H (which ends at file offset 64).
enum HeaderOffset : size_t {
    songLengthOffset = 0,
    restartPositionOffset = 2,
    channelCountOffset = 4,
    patternCountOffset = 6,
    instrumentCountOffset = 8,
    flagsOffset = 10,
    defaultSpeedOffset = 12,
    defaultBpmOffset = 14,
    orderTableOffset = 16,
    headerFieldsLength = 272,
};
static_assert(headerSizeField + headerFieldsLength == xm::usualHeaderSize);

bool identify(ByteReader& in)
{
    uint8_t text[xm::identificationLength];
    in.seekTo(0);
    return in.read(text, xm::identificationLength) &&
           std::memcmp(text, xm::identification, xm::identificationLength) == 0;
}

// Reads the header fields and the order table; returns the file's pattern
// count, or -1 for a header that is truncated or describes no playable song.
int32_t readHeader(Module& module, ByteReader& in)
{
    in.seekTo(xm::headerSizeOffset);
    const uint32_t headerSize = in.u32();
    if (in.failed() || headerSize < xm::minimumHeaderSize)
        return -1;
    // A header shorter than usual holds a shorter order table: the entries
    // past it are not in the file and read as pattern 0.
    uint8_t fields[headerFieldsLength] = {};
    in.read(fields, static_cast<int32_t>(std::min(headerSize, xm::usualHeaderSize) - headerSizeField));

    const uint16_t songLength = littleEndian16(fields + songLengthOffset);
    const uint16_t restartPosition = littleEndian16(fields + restartPositionOffset);
    const uint16_t channelCount = littleEndian16(fields + channelCountOffset);
    const uint16_t patternCount = littleEndian16(fields + patternCountOffset);
    const uint16_t instrumentCount = littleEndian16(fields + instrumentCountOffset);
    // Nothing to play, more channels than the channel table holds, or more
    // patterns than the order list can name: refused.
    if (in.failed() || songLength == 0 || channelCount == 0 || channelCount > xm::maxChannels ||
        patternCount > xm::maxFilePatterns)
        return -1;

    module.songLength = static_cast<int16_t>(std::min<int>(songLength, xm::maxSongLength));
    // Past the end of the song the sequencer would leave the order table.
    module.restartPosition = static_cast<int16_t>(restartPosition < module.songLength ? restartPosition : 0);
    module.channelCount = static_cast<int16_t>(channelCount);
    // A cell names instruments 1..128 only; later ones could never play.
    module.instrumentCount = static_cast<int16_t>(std::min<int>(instrumentCount, xm::maxInstruments));
    module.flags = littleEndian16(fields + flagsOffset);
    module.defaultSpeed = static_cast<int16_t>(littleEndian16(fields + defaultSpeedOffset));
    module.defaultBpm = static_cast<int16_t>(littleEndian16(fields + defaultBpmOffset));
    std::memcpy(module.orderTable, fields + orderTableOffset, xm::orderTableLength);

    in.seekTo(int64_t{xm::headerSizeOffset} + headerSize);
    return in.failed() ? -1 : patternCount;
}

}  // namespace

bool parseModule(Module* module, StreamHandle* stream)
{
    ByteReader in(stream);
    if (!module || !identify(in))
        return false;
    module->tickCallback = seq::sequencerTick;
    module->initialGlobalVolume = 64;

    const int32_t filePatternCount = readHeader(*module, in);
    if (filePatternCount < 0)
        return false;

    module->usedPatternCount = countUsedPatterns(*module);
    module->patternSlotCount = std::max(filePatternCount, module->usedPatternCount);
    module->patterns = new (std::nothrow) Pattern[static_cast<size_t>(module->patternSlotCount)]();
    if (!module->patterns || !readPatterns(*module, filePatternCount, in))
        return false;

    module->instruments = new (std::nothrow) Instrument[static_cast<size_t>(module->instrumentCount)]();
    if (!module->instruments)
        return false;
    for (int i = 0; i < module->instrumentCount; ++i)
        if (!readInstrument(module->instruments[i], in))
            return false;
    return true;
}

Module* loadModule(const char* streamName)
{
    auto* module = new (std::nothrow) Module{};
    if (!module)
        return nullptr;
    StreamHandle* stream = streamOpen(streamName);
    if (!stream) {
        delete module;
        return nullptr;
    }
    const bool parsed = parseModule(module, stream);
    streamClose(stream);
    if (parsed)
        return module;
    freeModule(module);
    return nullptr;
}

Module* loadMusic()
{
    installStreamCallbacks(resourceOpen, resourceClose, resourceRead, resourceSeek, resourceTell);
    current = loadModule("");
    return current;
}

Module* currentModule() { return current; }

bool freeModule(Module* module)
{
    if (!module)
        return false;
    const PlaybackHooks& hooks = installedPlaybackHooks();
    // Spin, without sleeping, until no block refill reads the song.
    if (hooks.refillBusy)
        while (hooks.refillBusy()) {
        }
    if (hooks.stopPlayback)
        hooks.stopPlayback(module);
    releaseModule(module);
    return true;
}

void releaseModule(Module* module)
{
    if (!module)
        return;
    if (module->instruments) {
        for (int i = 0; i < module->instrumentCount; ++i) {
            Instrument& instrument = module->instruments[i];
            // Slots from sampleCount on hold the shared emptySample, never released.
            for (int slot = 0; slot < instrument.sampleCount && slot < instrumentSampleSlots; ++slot) {
                Sample* sample = instrument.samples[slot];
                if (sample && sample != &emptySample) {
                    delete[] sample->data;
                    delete sample;
                }
            }
        }
        delete[] module->instruments;
    }
    if (module->patterns) {
        for (int32_t p = 0; p < module->patternSlotCount; ++p)
            delete[] module->patterns[p].cells;
        delete[] module->patterns;
    }
    delete module;
}

}  // namespace qz5m::song
