/*
 * Turns a song source into a baked XM image, and loads any XM image held in memory. bakeSongSource
 * reads the whole file, compiles it, checks that each baked instrument's sample area is at the
 * offset the bake writes to, bakes the samples into the image and keeps the budget report.
 * loadSongImage sets the stream layer's callbacks to the memory ones and exposes the image through
 * imageBeingLoaded for one streamOpen call, clearing it afterwards. Because that variable is
 * shared, two loads running at once would read each other's image.
 */
#include "song_compile.h"

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

#include "module/resource_stream.h"
#include "module/stream.h"
#include "module/xm_loader.h"
#include "synth/bake.h"
#include "synth/program_table.h"
#include "tools/songc/budget_report.h"
#include "tools/songc/song_compile.h"

namespace qz5m::tools {

namespace {

// The image the memory stream reads; set only for the duration of a load.
std::span<const uint8_t> imageBeingLoaded;

// The resource stream's record serves for any bytes in memory: its read,
// seek, tell and close work on it alone.
void* memoryOpen(const char*)
{
    // With nothrow, an allocation failure gives no stream instead of an exception.
    auto* stream = new (std::nothrow) song::ResourceStream{};
    if (!stream)
        return nullptr;
    stream->base = const_cast<uint8_t*>(imageBeingLoaded.data());  // only ever read
    // The narrowing cannot lose bytes: loadSongImage refuses images larger than INT32_MAX before
    // any stream is opened.
    stream->size = static_cast<int32_t>(imageBeingLoaded.size());
    return stream;
}

// Every instrument a program bakes must keep its sample area where the
// program writes: anywhere else the samples would land on other parts of
// the image.
bool checkSampleAreas(const songc::SongSpec& song, const std::string& path, std::string& error)
{
    // The two tables run in parallel: entry k pairs a baked instrument's number with the byte
    // offset its program writes the sample to.
    for (std::size_t k = 0; k < synth::bakedInstrumentTable.size(); ++k) {
        const int number = synth::bakedInstrumentTable[k];
        const uint32_t offset = synth::sampleOffsetTable[k];
        // Instrument numbers count from 1. With 15 instruments, number 15 is the last one and
        // number 16 is missing.
        if (number > static_cast<int>(song.instruments.size())) {
            error = path + ": instrument " + std::to_string(number) + " is missing: its sample is baked at byte " +
                    std::to_string(offset);
            return false;
        }
        // Subtracting one turns the 1-based number into an index.
        const songc::InstrumentSpec& instrument = song.instruments[static_cast<std::size_t>(number - 1)];
        if (instrument.dataOffset != offset) {
            error = path + ":" + std::to_string(instrument.line) + ": instrument " + std::to_string(number) +
                    ": its sample is baked at byte " + std::to_string(offset) + ", not " +
                    std::to_string(instrument.dataOffset);
            return false;
        }
    }
    return true;
}

}  // namespace

// The name must be longer than the extension, so "a.song" (6 > 5) is a source but ".song" alone is
// not.
bool isSongSource(const std::string& path)
{
    const std::string extension = songSourceExtension;
    return path.size() > extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

bool bakeSongSource(const std::string& path, BakedSource& baked, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // The compiler is given the whole text at once. A file that does not open, or a stream left
    // bad, gives the read message.
    if (in)
        text << in.rdbuf();
    if (!in || in.bad()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    songc::CompiledSong compiled;
    if (!songc::compileSong(text.str(), path, compiled, error))
        return false;
    // The check comes before the bake, which would otherwise write samples over other parts of the
    // image.
    if (!checkSampleAreas(compiled.song, path, error))
        return false;
    // The image is baked in place, then moved out. The budget is taken from the compiled song and
    // the compiler's report.
    synth::bakeSongImage(compiled.image);
    baked.image = std::move(compiled.image);
    baked.budget = songc::budgetReport(compiled.song, compiled.report);
    return true;
}

song::Module* loadSongImage(std::span<const uint8_t> image, song::LoadReport* report)
{
    if (image.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    // Every load installs the memory callbacks. Whatever callbacks were set before are not
    // restored here.
    song::installStreamCallbacks(memoryOpen, song::resourceClose, song::resourceRead, song::resourceSeek,
                                 song::resourceTell);
    auto* module = new (std::nothrow) song::Module{};
    if (!module)
        return nullptr;
    imageBeingLoaded = image;
    // memoryOpen ignores the name; the image comes from imageBeingLoaded.
    song::StreamHandle* stream = song::streamOpen("");
    const bool parsed = stream && song::parseModule(module, stream, report);
    // A null stream means memoryOpen could not allocate its record, so the refusal is put down to
    // memory.
    if (!stream && report)
        report->refusal = "there is not enough memory to load the song";
    song::streamClose(stream);
    // Cleared so that no later open reads a span the caller may already have released.
    imageBeingLoaded = {};
    if (parsed)
        return module;
    song::releaseModule(module);
    return nullptr;
}

}  // namespace qz5m::tools
