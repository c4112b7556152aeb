// Song source text through the song compiler. It must give an image of the
// declared size or one of its two clean errors (a line at fault, a layout
// that cannot come out exact): any other exception, a sanitizer report or a
// leak is a finding. An image that compiles is baked as the program bakes
// its song and then loaded and played as the loader target does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/load_and_play.h"
#include "synth/heap_array.h"
#include "synth/program_table.h"
#include "synth/random_sequence.h"
#include "synth/sample_render.h"
#include "tools/songc/song_parser.h"
#include "tools/songc/xm_image.h"

namespace {

using namespace qz5m;

// The compiler writes what the text declares, up to a gigabyte of zeros; a
// text that asks for more than a few times the real song's image is not
// compiled here, so that a short text cannot exhaust the fuzzer's memory.
constexpr uint64_t largestImage = 4 * 1024 * 1024;

bool withinLargestImage(const songc::SongSpec& song)
{
    if (song.imageSize > largestImage)
        return false;
    for (const songc::InstrumentSpec& instrument : song.instruments)
        if (uint64_t{instrument.dataOffset} + 2 * uint64_t{instrument.frames} > largestImage)
            return false;
    return true;
}

// The program's instrument samples, rendered once, in the programs' own order
// (they share one random sequence).
const std::vector<synth::HeapArray<int16_t>>& bakedSamples()
{
    static const std::vector<synth::HeapArray<int16_t>> samples = [] {
        std::vector<synth::HeapArray<int16_t>> rendered;
        synth::RandomSequence random;
        for (const synth::SynthProgram& program : synth::synthProgramTable)
            rendered.push_back(synth::renderProgramPcm(program, random));
        return rendered;
    }();
    return samples;
}

// As the program bakes its song: each sample at its fixed offset, where the
// image holds it whole.
void bake(std::vector<uint8_t>& image)
{
    const auto& samples = bakedSamples();
    for (size_t k = 0; k < samples.size() && synth::sampleOffsetTable[k] != 0; ++k) {
        const uint64_t end = uint64_t{synth::sampleOffsetTable[k]} + 2 * uint64_t{samples[k].size()};
        if (end <= image.size())
            synth::writeDeltaCoded(image.data() + synth::sampleOffsetTable[k],
                                   std::span<const int16_t>(samples[k].data(), samples[k].size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    songc::SongSpec song;
    try {
        song = songc::parseSong(text);
    } catch (const songc::SourceError&) {
        return 0;
    }
    if (!withinLargestImage(song))
        return 0;
    std::vector<uint8_t> image;
    try {
        songc::ImageReport report;
        image = songc::writeXmImage(song, report);
    } catch (const songc::LayoutError&) {
        return 0;
    }
    if (image.size() != song.imageSize) {
        std::fprintf(stderr, "the image has %zu bytes, not the declared %u\n", image.size(), song.imageSize);
        std::abort();
    }
    bake(image);
    fuzz::loadAndPlay(image.data(), image.size());
    return 0;
}
