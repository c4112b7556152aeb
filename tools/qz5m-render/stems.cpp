/*
 * Renders each selected channel of a song into its own stereo WAV file in one directory. One
 * OutputFile and one WavWriter are opened per selected channel, each with a header that announces
 * the exact length up front. A single renderChannels pass hands every channel's chunk to a
 * callback, which routes it to that channel's stem and advances the progress bar. Every writer is
 * closed and checked before any file is committed, and the first failure ends the run with its
 * message.
 */
#include "stems.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "dump_samples.h"
#include "mixer/output_settings.h"
#include "mixer/stem_render.h"
#include "output_file.h"
#include "progress.h"
#include "render_options.h"
#include "terminal.h"
#include "wav_writer.h"

namespace qz5m::render {

namespace {

constexpr int stereo = 2;

struct Stem {
    tools::OutputFile file;
    WavWriter writer;
    bool failed = false;
};

}  // namespace

// Two digits at least: channel 3 gives channel_03.wav, and channel 100 gives channel_100.wav.
std::string stemFileName(int channel)
{
    char name[32];
    std::snprintf(name, sizeof name, "channel_%02d.wav", channel);
    return name;
}

std::string renderStemFiles(song::Module& module, const StemRendering& rendering, std::FILE* errors)
{
    std::string error;
    if (!prepareDirectory(rendering.directory, error))
        return error;
    const int32_t channels = module.channelCount;
    // Indexed by channel from 0. Channels that are not selected keep a null entry, and the
    // callback skips them.
    std::vector<std::unique_ptr<Stem>> stems(static_cast<std::size_t>(channels));
    for (int32_t c = 0; c < channels; ++c) {
        // Bit c selects channel c, which is written as c + 1. For example, a mask of 0b101 writes
        // channel_01.wav and channel_03.wav.
        if (!(rendering.channels & (uint32_t{1} << c)))
            continue;
        const std::string path = (std::filesystem::path(rendering.directory) / stemFileName(c + 1)).string();
        auto& stem = stems[static_cast<std::size_t>(c)];
        stem = std::make_unique<Stem>();
        // Returning here leaves the stems opened so far uncommitted.
        if (!stem->file.open({path, &tools::wavFileKind, rendering.force, rendering.inputs}, error))
            return error;
        // The length is known: the header is complete from the start.
        const auto dataBytes = static_cast<uint64_t>(rendering.frames) * stereo * sizeof(int16_t);
        // With the length announced, close later fails if fewer frames arrive than
        // rendering.frames.
        if (!stem->writer.openStream(stem->file.stream(), path, WavFormat{stereo, mix::mixRate}, dataBytes))
            return stem->writer.error();
    }
    ProgressBar bar(errors, rendering.progress, rendering.directory, rendering.frames);
    int64_t done = 0;
    bool heard = false;
    mix::Player player(&module);
    const bool rendered = mix::renderChannels(
        player, channels, rendering.frames, [&](int32_t channel, const int16_t* samples, int32_t frames) {
            Stem* stem = stems[static_cast<std::size_t>(channel)].get();
            const std::span<const int16_t> chunk(samples, static_cast<std::size_t>(frames) * stereo);
            // A failed writer has already dropped its stream. The flag stops further writes so
            // that its first error message is kept for the close loop.
            if (stem && !stem->failed)
                stem->failed = !stem->writer.write(chunk);
            // Only selected channels count toward the silence warning.
            heard = heard || (stem && std::any_of(chunk.begin(), chunk.end(), [](int16_t s) { return s != 0; }));
            // Frames are counted once per block, when the last channel's chunk for that block
            // arrives.
            if (channel == channels - 1) {
                done += frames;
                bar.update(done);
            }
        });
    // The bar is finished before any check, so its line is closed on failure too.
    bar.finish("");
    if (!rendered)
        return "the channels cannot be rendered: out of memory";
    // All writers are closed first, which also checks their announced lengths. A short or failed
    // stem therefore stops the run before any file is committed.
    for (const auto& stem : stems) {
        if (stem && (stem->failed || !stem->writer.close()))
            return stem->writer.error();
    }
    for (const auto& stem : stems) {
        if (stem && !stem->file.commit(error))
            return error;
    }
    if (!heard)
        std::fprintf(errors, "%s: warning: every stem in '%s' is entirely silent: every sample is 0\n", toolName,
                     tools::printable(rendering.directory).c_str());
    return {};
}

}  // namespace qz5m::render
