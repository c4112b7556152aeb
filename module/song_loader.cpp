#include "module/song_loader.h"

#include <cstdint>
#include <new>

#include "module/byte_reader.h"
#include "module/instrument_reader.h"
#include "module/mod_format.h"
#include "module/mod_loader.h"
#include "module/playback_hooks.h"
#include "module/resource_stream.h"
#include "module/xm_loader.h"

namespace qz5m::song {

namespace {

// A new Module parsed from an open stream, or null (see loadModule).
Module* parseNewModule(StreamHandle* stream, LoadReport* report)
{
    auto* module = new (std::nothrow) Module{};
    if (!module) {
        LoadNotes(report).outOfMemory();
        return nullptr;
    }
    if (parseModule(module, stream, report))
        return module;
    freeModule(module);
    // What was mended on the way does not matter for a song that is refused.
    if (report) {
        report->repairs.clear();
        if (report->refusal.empty())
            report->refusal = "the song does not load";
    }
    return nullptr;
}

void closeNothing(void*) {}
void* openNothing(const char*) { return nullptr; }

}  // namespace

bool parseModule(Module* module, StreamHandle* stream, LoadReport* report)
{
    LoadNotes notes(report);
    ByteReader in(stream);
    if (!module)
        return false;
    // Recognised by content: XM's identification text, a MOD's signature
    // or plausible 15-sample header. A file that starts like an XM but ends
    // early is an XM cut short, told as such.
    uint8_t head[mod::headerLength] = {};
    in.seekTo(0);
    const int32_t got = in.peek(head, mod::headerLength);
    if (got <= 0)
        return notes.refuse(emptySong);
    if (startsLikeXm(head, got))
        return parseXm(*module, in, notes);
    if (startsLikeMod(head, got))
        return parseMod(*module, in, notes);
    return notes.refuse(unrecognisedSong);
}

Module* loadModule(const char* streamName, LoadReport* report)
{
    StreamHandle* stream = streamOpen(streamName);
    if (!stream) {
        LoadNotes(report).refuse("the file cannot be opened");
        return nullptr;
    }
    Module* module = parseNewModule(stream, report);
    streamClose(stream);
    return module;
}

Module* loadModuleFromMemory(const uint8_t* bytes, size_t size, LoadReport* report)
{
    // Positions within a song are 32-bit.
    if (size > static_cast<size_t>(INT32_MAX)) {
        LoadNotes(report).refuse("the song is too large to load (2 GB or more)");
        return nullptr;
    }
    ResourceStream memory{static_cast<int32_t>(size), 0, size > 0 ? bytes : nullptr};
    StreamHandle stream{&memory, {openNothing, closeNothing, resourceRead, resourceSeek, resourceTell}};
    return parseNewModule(&stream, report);
}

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
        for (int i = 0; i < module->instrumentCount; ++i)
            releaseInstrumentSamples(module->instruments[i]);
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
