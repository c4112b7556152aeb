#include "render_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <filesystem>
#include <thread>
#include <vector>

#include "dump_samples.h"
#include "free_cores.h"
#include "mix_environment.h"
#include "mixer/channel_routing.h"
#include "mixer/offline_render.h"
#include "mixer/output_settings.h"
#include "mix_report.h"
#include "one_pass.h"
#include "output_file.h"
#include "progress.h"
#include "song_info.h"
#include "song_source.h"
#include "stems.h"
#include "terminal.h"
#include "wav_writer.h"

namespace qz5m::render {

namespace {

constexpr int outputChannels = 2;
constexpr int bytesPerFrame = 4;
constexpr std::size_t writeBufferBytes = std::size_t{64} << 10;

// A failure already described by a message.
struct Failure {
    int code;
    std::string message;
};

int report(std::FILE* errors, const Failure& failure)
{
    std::fprintf(errors, "%s: %s\n", toolName, tools::printable(failure.message).c_str());
    return failure.code;
}

// A wrong command line: the message and the hint to --help.
Failure usage(const std::string& message)
{
    return {exitUsage, message + " (see '" + std::string(toolName) + " --help')"};
}

// What the user should know although the tool goes on.
void warn(std::FILE* errors, const std::string& message)
{
    std::fprintf(errors, "%s: warning: %s\n", toolName, tools::printable(message).c_str());
}

// One per core that no other program keeps busy at the start: the engine
// also stops sharing when it stops paying, but only after measuring, which
// on a short render costs more than it saves.
int defaultThreads() { return std::clamp(tools::freeCores(), 1, maxThreads); }

// The files the tool reads, which no output may replace.
std::vector<std::string> inputsOf(const tools::LoadedSong& song)
{
    return song.builtIn() ? std::vector<std::string>{} : std::vector<std::string>{song.path()};
}

// The song image as a complete XM file: the built-in song as baked, a
// song file as it is.
std::optional<Failure> dumpXm(const tools::LoadedSong& song, const std::string& path, bool force)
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
    std::string error;
    // An export: an existing file is replaced only when forced.
    if (!tools::writeOutput({path, &tools::xmFileKind, force, inputsOf(song), tools::Replacing::never}, image, error))
        return Failure{exitFailure, error};
    return std::nullopt;
}

struct Rendering {
    std::string outputPath;
    std::string shownOutput;  // for messages: 'tune.wav', or standard output
    bool force;
    int64_t frames;
    int threads;
    bool progress;
    uint32_t muted = 0;  // channels left out of the mix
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
    bool heard = false;
    mix::Player player(song.module());
    mix::setMutedChannels(player, r.muted);
    const bool played = mix::renderOffline(
        player, r.frames,
        [&](const int16_t* samples, int32_t frames) {
            const std::span<const int16_t> chunk(samples, static_cast<std::size_t>(frames) * outputChannels);
            if (!writeFailed)
                writeFailed = !writer.write(chunk);
            heard = heard || std::any_of(chunk.begin(), chunk.end(), [](int16_t sample) { return sample != 0; });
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
    if (!heard)
        warn(errors, r.shownOutput + " is entirely silent: every sample is 0");
    return std::nullopt;
}

std::optional<Failure> render(const tools::LoadedSong& song, Rendering& rendering, std::FILE* errors)
{
    // The length is known before the first sample: the header is written
    // complete and the output is never sought, so a device or a pipe serves
    // as well as a file.
    tools::OutputFile output;
    std::string error;
    if (!output.open({rendering.outputPath, &tools::wavFileKind, rendering.force, inputsOf(song)}, error))
        return Failure{exitFailure, error};
    // Writes of 64 KB, one for every two or three chunks the renderer
    // delivers, instead of two per chunk, and still small enough to come
    // evenly rather than in bursts. The C library takes the size only with
    // a buffer of our own (given none, it keeps its few kilobytes); this one
    // outlives every stream, standard output among them, as the process
    // renders once.
    alignas(64) static char writeBuffer[writeBufferBytes];
    std::setvbuf(output.stream(), writeBuffer, _IOFBF, writeBufferBytes);
    const auto dataBytes = static_cast<uint64_t>(rendering.frames) * bytesPerFrame;
    const std::string name = output.toStandardOutput() ? "standard output" : rendering.outputPath;
    rendering.shownOutput = output.toStandardOutput() ? name : "'" + name + "'";
    WavWriter writer;
    if (!writer.openStream(output.stream(), name, WavFormat{outputChannels, mix::mixRate}, dataBytes))
        return Failure{exitFailure, writer.error()};
    if (auto failure = renderInto(writer, song, rendering, errors))
        return failure;
    if (!output.commit(error))
        return Failure{exitFailure, error};
    return std::nullopt;
}

// One song, as the options ask: the report, the image, the rendering into
// outputPath (by default named after the song), the stems.
int renderSong(const RenderOptions& options, const std::optional<std::string>& path,
               const std::optional<std::string>& outputPath, bool outputTaken, bool firstInfo, std::FILE* out,
               std::FILE* errors)
{
    tools::LoadedSong song;
    std::string error;
    if (!song.load(path, error))
        return report(errors, {exitFailure, error});

    if (const std::string problem = tools::checkChannelSelection(options.channels, song.module()->channelCount);
        !problem.empty())
        return report(errors, usage(problem));

    // One pass is measured before playback starts: it runs the song's ticks.
    std::optional<tools::OnePass> pass;
    const bool rendersPass = options.renders() || options.stemsDirectory || options.mixReport;
    if (options.info || (rendersPass && !options.seconds))
        pass = tools::measureOnePass(*song.module());
    const int64_t frames =
        options.seconds ? std::max<int64_t>(std::llround(*options.seconds * mix::mixRate), 1) : pass ? pass->frames : 0;
    if (pass && pass->capped && !options.seconds && rendersPass)
        warn(errors, song.shownName() + " never returns to a row it played: " + tools::formatClock(frames) +
                         " of it is rendered (--seconds sets another length)");

    if (options.info) {
        std::FILE* infoStream = outputTaken ? errors : out;
        if (!firstInfo)
            std::fputc('\n', infoStream);
        std::fputs((tools::songInfo(song, *pass) + song.budget()).c_str(), infoStream);
        if (std::fflush(infoStream) != 0)
            return report(errors, {exitFailure, "cannot write the report"});
    }
    if (options.dumpXmPath) {
        if (auto failure = dumpXm(song, *options.dumpXmPath, options.force))
            return report(errors, *failure);
    }
    if (options.renders()) {
        Rendering rendering;
        rendering.outputPath = outputPath.value_or(defaultOutputPath(song.stem()));
        rendering.force = options.force;
        rendering.frames = frames;
        rendering.threads = options.threads > 0 ? options.threads : defaultThreads();
        rendering.progress = !options.quiet && tools::isTerminal(errors);
        rendering.muted = options.channels.muted();
        if (auto failure = render(song, rendering, errors))
            return report(errors, *failure);
    }
    if (options.stemsDirectory) {
        StemRendering stems;
        stems.directory = *options.stemsDirectory;
        stems.frames = frames;
        stems.channels = ~options.channels.muted();
        stems.progress = !options.quiet && tools::isTerminal(errors);
        stems.force = options.force;
        stems.inputs = inputsOf(song);
        if (const std::string error = renderStemFiles(*song.module(), stems, errors); !error.empty())
            return report(errors, {exitFailure, error});
    }
    if (options.mixReport) {
        MixReportSettings settings;
        settings.frames = frames;
        if (options.sections)
            parseMixSections(*options.sections, settings.sections);
        settings.channels = ~options.channels.muted();
        settings.minimumShare = options.minimumShare;
        settings.progress = !options.quiet && tools::isTerminal(errors);
        for (const std::string& path : options.references) {
            ReferenceBands bands;
            if (const std::string error = readReference(path, bands); !error.empty())
                return report(errors, {exitFailure, "reference " + error});
            settings.referenceNames.push_back(path);
            settings.references.push_back(bands);
        }
        const MixReport mix = measureMix(*song.module(), settings, errors);
        if (!mix.error.empty())
            return report(errors, mix.sectionsWrong ? usage(mix.error) : Failure{exitFailure, mix.error});
        std::FILE* stream = outputTaken ? errors : out;
        std::fputs(formatMixReport(song.shownName(), mix, settings).c_str(), stream);
        if (std::fflush(stream) != 0)
            return report(errors, {exitFailure, "cannot write the report"});
    }
    return exitSuccess;
}


// Several songs, as other players take them: each to its own WAV file named
// after it, in the current folder or the one -o names, going on past a song
// that fails; the failures are named at the end.
int renderSongs(const RenderOptions& options, bool outputTaken, std::FILE* out, std::FILE* errors)
{
    std::error_code code;
    if (options.outputPath && options.renders() && !std::filesystem::is_directory(*options.outputPath, code))
        return report(errors, usage("with several songs, -o names a folder for their WAV files"));
    const std::string folder = options.renders() ? options.outputPath.value_or("") : "";
    std::map<std::string, std::string> writtenFrom;  // output -> the song it holds
    std::vector<std::string> failed;
    for (const std::string& path : options.songPaths) {
        const std::string stem = std::filesystem::path(path).stem().string();
        const std::string output =
            (std::filesystem::path(folder) / defaultOutputPath(stem.empty() ? std::string("song") : stem)).string();
        if (options.renders() && writtenFrom.count(output)) {
            report(errors, {exitFailure, "'" + path + "' would be written to '" + output + "' too, after '" +
                                             writtenFrom[output] + "'; render it apart with -o"});
            failed.push_back(path);
            continue;
        }
        if (renderSong(options, path, output, outputTaken, path == options.songPaths.front(), out, errors) !=
            exitSuccess)
            failed.push_back(path);
        else
            writtenFrom[output] = path;
    }
    if (failed.empty())
        return exitSuccess;
    std::string names;
    for (const std::string& path : failed)
        names += (names.empty() ? "'" : ", '") + path + "'";
    return report(errors, {exitFailure, std::to_string(failed.size()) + " of " +
                                            std::to_string(options.songPaths.size()) + " songs failed: " + names});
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
    // Reports move to standard error when standard output carries a file.
    const bool imageToStandardOutput = options.dumpXmPath && *options.dumpXmPath == standardOutput;
    const bool outputTaken = toStandardOutput || imageToStandardOutput;
    if (toStandardOutput && imageToStandardOutput)
        return report(errors, usage("standard output takes one file, not both the WAV and the song image"));
    if (toStandardOutput && tools::isTerminal(stdout))
        return report(errors, usage("will not write audio to a terminal; redirect it or give -o FILE"));
    if (options.dumpXmPath && tools::outputIsTerminal(*options.dumpXmPath))
        return report(errors, usage("will not write the song image to a terminal; redirect it or give a file name"));
    if (const std::string warning = tools::mixEnvironmentWarning(); !warning.empty() && options.needsSong())
        std::fprintf(errors, "%s: %s\n", toolName, warning.c_str());

    if (options.dumpSamplesDirectory) {
        const int code = dumpSamples(*options.dumpSamplesDirectory, options.force,
                                     outputTaken ? std::cerr : std::cout, std::cerr);
        if (code != exitSuccess)
            return code;
    }
    if (!options.needsSong())
        return exitSuccess;

    if (options.songPaths.size() <= 1) {
        const std::optional<std::string> path =
            options.songPaths.empty() ? std::nullopt : std::optional(options.songPaths.front());
        return renderSong(options, path, options.outputPath, outputTaken, true, out, errors);
    }
    return renderSongs(options, outputTaken, out, errors);
}

}  // namespace qz5m::render
