#include "render_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

#include "console.h"
#include "dump_samples.h"
#include "mixer/channel_routing.h"
#include "mixer/offline_render.h"
#include "mixer/output_settings.h"
#include "one_pass.h"
#include "progress.h"
#include "song_info.h"
#include "song_source.h"
#include "stems.h"
#include "wav_writer.h"

namespace qz5m::render {

namespace {

constexpr int outputChannels = 2;
constexpr int bytesPerFrame = 4;
constexpr std::size_t writeBufferBytes = std::size_t{1} << 20;

// A failure already described by a message.
struct Failure {
    int code;
    std::string message;
};

int report(std::FILE* errors, const Failure& failure)
{
    std::fprintf(errors, "%s: %s\n", toolName, failure.message.c_str());
    return failure.code;
}

int defaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, maxThreads);
}

// The song image as a complete XM file: the built-in song as baked, a
// song file as it is.
std::optional<Failure> dumpXm(const tools::LoadedSong& song, const std::string& path)
{
    std::vector<uint8_t> copy;
    std::span<const uint8_t> image = song.bakedImage();
    if (image.empty()) {
        std::ifstream in(song.path(), std::ios::binary);
        copy.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail())
            return Failure{exitFailure, "cannot read '" + song.path() + "'"};
        image = copy;
    }
    PendingFile pending(path);
    std::FILE* file = std::fopen(pending.writePath().c_str(), "wb");
    if (!file)
        return Failure{exitFailure, "cannot write '" + path + "': " + std::strerror(errno)};
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return Failure{exitFailure, "cannot write '" + path + "': " + std::strerror(written ? errno : savedErrno)};
    std::string error;
    if (!pending.commit(error))
        return Failure{exitFailure, error};
    return std::nullopt;
}

struct Rendering {
    std::string outputPath;
    int64_t frames;
    int threads;
    bool progress;
};

// Renders through the engine's offline playback into the writer, which the
// caller has opened.
std::optional<Failure> renderInto(WavWriter& writer, const tools::LoadedSong& song, const Rendering& r,
                                  std::FILE* errors)
{
    ProgressBar bar(errors, r.progress, r.outputPath, r.frames);
    const auto started = std::chrono::steady_clock::now();
    int64_t done = 0;
    bool writeFailed = false;
    const bool played = mix::renderOffline(
        song.module(), r.frames,
        [&](const int16_t* samples, int32_t frames) {
            if (!writeFailed)
                writeFailed = !writer.write(std::span<const int16_t>(samples, static_cast<std::size_t>(frames) * outputChannels));
            done += frames;
            bar.update(done);
        },
        r.threads);
    if (!played) {
        bar.finish("");
        return Failure{exitFailure, "playback of the song does not start"};
    }
    if (writeFailed || !writer.close()) {
        bar.finish("");
        return Failure{exitFailure, writer.error()};
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char closing[512];
    std::snprintf(closing, sizeof closing, "%s: %s rendered in %.2f s (%.0fx real time)", r.outputPath.c_str(),
                  tools::formatDuration(r.frames).c_str(), seconds,
                  seconds > 0 ? static_cast<double>(r.frames) / mix::mixRate / seconds : 0.0);
    bar.finish(closing);
    return std::nullopt;
}

std::optional<Failure> render(const tools::LoadedSong& song, const Rendering& rendering, std::FILE* errors)
{
    const auto dataBytes = static_cast<uint64_t>(rendering.frames) * bytesPerFrame;
    const WavFormat format{outputChannels, mix::mixRate};
    WavWriter writer;
    if (rendering.outputPath == standardOutput) {
        useBinaryMode(stdout);
        std::setvbuf(stdout, nullptr, _IOFBF, writeBufferBytes);
        if (!writer.openStream(stdout, "standard output", format, dataBytes))
            return Failure{exitFailure, writer.error()};
        return renderInto(writer, song, rendering, errors);
    }
    // The length is known before the first sample: the header is written
    // complete and the file is never sought, so a device or a pipe serves
    // as well as a file.
    PendingFile pending(rendering.outputPath);
    std::FILE* file = std::fopen(pending.writePath().c_str(), "wb");
    if (!file)
        return Failure{exitFailure, "cannot write '" + rendering.outputPath + "': " + std::strerror(errno)};
    // Large writes: a few hundred system calls for a song instead of one
    // per block.
    std::setvbuf(file, nullptr, _IOFBF, writeBufferBytes);
    std::optional<Failure> failure;
    if (!writer.openStream(file, rendering.outputPath, format, dataBytes))
        failure = Failure{exitFailure, writer.error()};
    else
        failure = renderInto(writer, song, rendering, errors);
    if (std::fclose(file) != 0 && !failure)
        failure = Failure{exitFailure, "cannot write '" + rendering.outputPath + "': " + std::strerror(errno)};
    std::string error;
    if (!failure && !pending.commit(error))
        failure = Failure{exitFailure, error};
    return failure;
}

}  // namespace

std::string defaultOutputPath(const std::string& songStem) { return songStem + ".wav"; }

int runRender(const RenderOptions& options, std::FILE* out, std::FILE* errors)
{
    if (options.help) {
        std::fputs(usageText().c_str(), out);
        return std::fflush(out) == 0 ? exitSuccess : exitFailure;
    }
    if (options.version) {
        std::fprintf(out, "%s\n", tools::versionLine(toolName).c_str());
        return std::fflush(out) == 0 ? exitSuccess : exitFailure;
    }
    const bool toStandardOutput = options.renders() && options.outputPath == standardOutput;
    if (toStandardOutput && isTerminal(stdout))
        return report(errors, {exitUsage, "will not write audio to a terminal; redirect it or give -o FILE"});

    if (options.dumpSamplesDirectory) {
        const int code = dumpSamples(*options.dumpSamplesDirectory, toStandardOutput ? std::cerr : std::cout, std::cerr);
        if (code != exitSuccess)
            return code;
    }
    if (!options.needsSong())
        return exitSuccess;

    tools::LoadedSong song;
    std::string error;
    if (!song.load(options.songPath, error))
        return report(errors, {exitFailure, error});

    if (const std::string missing = tools::checkChannelsExist(options.channels, song.module()->channelCount);
        !missing.empty())
        return report(errors, {exitUsage, missing});
    mix::setMutedChannels(options.channels.muted());

    // One pass is measured before playback starts: it runs the song's ticks.
    std::optional<tools::OnePass> pass;
    if (options.info || ((options.renders() || options.stemsDirectory) && !options.seconds))
        pass = tools::measureOnePass(*song.module());
    const int64_t frames =
        options.seconds ? std::max<int64_t>(std::llround(*options.seconds * mix::mixRate), 1) : pass ? pass->frames : 0;

    if (options.info) {
        std::FILE* infoStream = toStandardOutput ? errors : out;
        std::fputs((tools::songInfo(song, *pass) + song.budget()).c_str(), infoStream);
        if (std::fflush(infoStream) != 0)
            return report(errors, {exitFailure, "cannot write the report"});
    }
    if (options.dumpXmPath) {
        if (auto failure = dumpXm(song, *options.dumpXmPath))
            return report(errors, *failure);
    }
    if (options.renders()) {
        Rendering rendering;
        rendering.outputPath = options.outputPath.value_or(defaultOutputPath(song.stem()));
        rendering.frames = frames;
        rendering.threads = options.threads > 0 ? options.threads : defaultThreads();
        rendering.progress = !options.quiet && isTerminal(errors);
        if (auto failure = render(song, rendering, errors))
            return report(errors, *failure);
    }
    if (options.stemsDirectory) {
        StemRendering stems;
        stems.directory = *options.stemsDirectory;
        stems.frames = frames;
        stems.channels = ~options.channels.muted();
        stems.progress = !options.quiet && isTerminal(errors);
        if (const std::string error = renderStemFiles(*song.module(), stems, errors); !error.empty())
            return report(errors, {exitFailure, error});
    }
    return exitSuccess;
}

}  // namespace qz5m::render
