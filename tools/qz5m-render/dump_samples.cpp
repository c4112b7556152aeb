/*
 * Writes the baked instrument programs as WAV files into a directory. prepareDirectory makes sure
 * the folder is usable. dumpSamples then renders each program in table order from one shared
 * random sequence, writes it under a name taken from the instrument table, and reports the sample
 * count, peak and RMS of each one. The first failure stops the run with an error line.
 */
#include "dump_samples.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "render_options.h"
#include "signal_stats.h"
#include "synth/program_table.h"
#include "synth/sample_render.h"
#include "wav_writer.h"

namespace qz5m::render {

bool prepareDirectory(const std::string& directory, std::string& error)
{
    std::error_code code;
    const std::filesystem::path path(directory);
    // An existing directory is used whatever it already holds.
    if (std::filesystem::is_directory(path, code)) {
        return true;
    }
    if (std::filesystem::exists(path, code)) {
        error = "'" + directory + "' is not a directory";
        return false;
    }
    std::filesystem::path parent = path;
    // Trailing separators are stripped first. "a/b/" has an empty file name, so it becomes "a/b",
    // and the next line's parent is "a". A root such as "/" has no relative path, which ends the
    // loop.
    while (parent.has_relative_path() && parent.filename().empty())
        parent = parent.parent_path();  // "a/b/" names the folder b
    parent = parent.parent_path();
    // An empty parent means a single relative name such as "out", created in the current
    // directory.
    if (!parent.empty() && !std::filesystem::exists(parent, code)) {
        error = "cannot create directory '" + directory + "': '" + parent.string() + "' does not exist";
        return false;
    }
    // Creates one level only, which is why the parent was checked first.
    std::filesystem::create_directory(path, code);
    if (code) {
        error = "cannot create directory '" + directory + "': " + code.message();
        return false;
    }
    return true;
}

std::string instrumentFileName(int instrument)
{
    char name[32];
    // Two digits at least: instrument 7 gives "instrument_07.wav", and instrument 123 gives
    // "instrument_123.wav".
    std::snprintf(name, sizeof name, "instrument_%02d.wav", instrument);
    return name;
}

int dumpSamples(const std::string& directory, bool force, std::ostream& report, std::ostream& errors)
{
    std::string error;
    if (!prepareDirectory(directory, error)) {
        errors << toolName << ": " << error << '\n';
        return exitFailure;
    }
    // One sequence through the fifteen, as the bake draws it.
    synth::RandomSequence random;
    for (int k = 0; k < synth::bakedProgramCount; ++k) {
        const synth::HeapArray<int16_t> pcm = synth::renderProgramPcm(synth::synthProgramTable[k], random);
        const std::span<const int16_t> samples(pcm.data(), pcm.size());
        // The file takes the instrument number from the table, not the program index k.
        const int instrument = synth::bakedInstrumentTable[k];
        const std::string path = (std::filesystem::path(directory) / instrumentFileName(instrument)).string();
        // The first failing file stops the run; files already written stay in the directory.
        if (!writeWavFile(path, WavFormat{1, instrumentSampleRate}, samples, error, force)) {
            errors << toolName << ": " << error << '\n';
            return exitFailure;
        }
        const SignalStats stats = measureSignal(samples);
        char line[128];
        std::snprintf(line, sizeof line, "instrument %02d  samples %6zu  peak %5d  rms %8.1f\n", instrument,
                      samples.size(), stats.peak, stats.rms);
        report << line;
    }
    // Flushing before checking the stream's state catches a write error that stayed buffered until
    // now.
    report.flush();
    if (!report) {
        errors << toolName << ": cannot write the report\n";
        return exitFailure;
    }
    return exitSuccess;
}

}  // namespace qz5m::render
