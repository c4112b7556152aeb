/*
 * Builds the render tool's command line, binding each option to a field of RenderOptions or to a
 * separate mute value through closures. parseOptions runs that line over the arguments and turns
 * its outcome into ParsedOptions, then checks the combinations of options that no single option
 * can check alone. usageText builds the same line against options it throws away, only to read the
 * usage text it produces. The line must be built before it is parsed, and the options it writes
 * into must stay alive for the whole parse.
 */
#include "render_options.h"

#include <string_view>

#include "channel_list.h"
#include "command_line.h"
#include "mix_report.h"

namespace qz5m::render {
namespace {

// The command line, bound to the options it fills.
tools::CommandLine renderCommandLine(RenderOptions& o, std::optional<uint32_t>& mute)
{
    // The closures below capture o by reference, so the CommandLine returned here writes into the
    // caller's RenderOptions and is only usable while that object lives.
    tools::CommandLine line(toolName, "[OPTIONS] [SONG.xm ...]",
                            "Renders a song offline exactly as the QZ5M engine plays it: the built-in\n"
                            "song 'zerith' (baked as the program bakes it at start-up), any XM or MOD file,\n"
                            "or a song source (SONG.song), compiled and baked as the program makes its\n"
                            "song.\n"
                            "The output is a WAV file, 44,100 Hz, 16-bit, stereo, byte for byte what the\n"
                            "program hands to the audio device.\n");
    line.text("output", 'o', "FILE", "a file name",
              "write the WAV to FILE ('-' for standard output); default: the song's file name with .wav "
              "(zerith.wav for the built-in song), in the current directory; with several songs, the "
              "directory to write them into",
              o.outputPath)
        .takes(tools::anyFile())
        .value("seconds", 't', "N", "a number of seconds",
               "render N seconds (N may have decimals; at most 21600). Default: one pass of the song, until "
               "playback would return to an order position and row it has already played (pattern loops "
               "excepted), at most 30 minutes",
               [&o](std::string_view value) -> std::string {
                   // Decimal seconds are accepted, so "-t 1.5" renders a second and a half; a
                   // value that does not parse, is zero or negative, or exceeds maxSeconds is
                   // rejected, and o.seconds keeps whatever it held.
                   const std::optional<double> seconds = tools::parseDecimal(value);
                   if (!seconds || *seconds <= 0 || *seconds > maxSeconds)
                       return "option '--seconds' needs a number of seconds above 0 and at most 21600, not '" +
                              std::string(value) + "'";
                   // The optional is stored as parsed, so a set value is what tells the renderer
                   // to stop early rather than play one pass.
                   o.seconds = seconds;
                   // An empty string tells the command line the value was accepted; any other
                   // string is the usage error shown.
                   return {};
               })
        .value("threads", 'j', "N", "a number of threads",
               "mix on N threads (default: one per core that no other program keeps busy); the output is the same whatever N",
               [&o](std::string_view value) -> std::string {
                   // The bounds are enforced by parseWholeNumber itself, so 0, negatives, decimals
                   // and anything above maxThreads all come back empty.
                   const std::optional<long> threads = tools::parseWholeNumber(value, 1, maxThreads);
                   if (!threads)
                       return "option '--threads' needs a whole number from 1 to 64, not '" + std::string(value) +
                              "'";
                   // The narrowing to int is safe to do only because the value has already been
                   // bounded to 1..maxThreads.
                   o.threads = static_cast<int>(*threads);
                   return {};
               })
        .flag("info", 0,
              "print the song's name, channels, patterns, instruments, samples, frequency table, speed, BPM, "
              "order list and the length of one pass; for a song source, also what each pattern costs of the "
              "image's budget",
              o.info)
        .text("dump-xm", 0, "FILE", "a file name",
              "write the song image as a complete XM file (for the built-in song: after baking, as the program "
              "loads it)",
              o.dumpXmPath)
        .takes(tools::filesEnding({"xm"}))
        .text("dump-samples", 0, "DIR", "a directory",
              "run the fifteen instrument programs in the order the engine runs them at start-up and write each "
              "result as DIR/instrument_NN.wav (NN = instrument 01..09, 11..16; 44,100 Hz, 16-bit mono, the "
              "values before delta coding). DIR is created if missing (not its parents). Prints one line per instrument: number, "
              "samples, peak and RMS.",
              o.dumpSamplesDirectory)
        .takes(tools::directory())
        .value("solo", 0, "LIST", "a list of channels",
               "hear only these channels (1-based numbers and ranges: 1,3-5); the song still runs every channel",
               tools::channelListStore("--solo", o.channels.solo))
        .value("mute", 0, "LIST", "a list of channels", "leave these channels out of the mix", tools::channelListStore("--mute", mute))
        .text("stems", 0, "DIR", "a directory",
              "render each channel alone, in one run of the song (as long as the rendering), as "
              "DIR/channel_NN.wav (NN from 01; only the channels heard, with --solo or --mute); where no "
              "channel's mix clips, the stems sum to the full mix",
              o.stemsDirectory)
        .takes(tools::directory())
        .flag("mix-report", 0,
              "render one pass channel by channel and print, per section of the order list, each channel's "
              "level, its share above the mix (the part of its energy in time-frequency cells where it is "
              "louder than all the others together), its share of the mix's energy from 20 to 120 Hz, and the "
              "loudness (K-weighted, gated, in LUFS) with the pass's loudness range; a channel that starts notes "
              "in a section and stands above the mix in less than --min-share of its energy is flagged as masked; "
              "then the mix's octave bands against its whole per section (and against --reference), each order "
              "position as played with its loudness and the earlier one it sounds most like (chroma beat by beat, "
              "and bar by bar in any key; 1 = the same), and each channel heard through an order position in which "
              "it starts no note",
              o.mixReport)
        .value("sections", 0, "LIST", "a list of sections",
               "the sections of --mix-report: NAME=POSITION items, each starting at an order position, rising "
               "from 0 (intro=0,build=4,themes=6); a POSITION alone is named after it. Default: one section per "
               "order position",
               [&o](std::string_view value) -> std::string {
                   // The list is parsed here only to catch a malformed value while the command
                   // line is read; the parsed sections are discarded.
                   std::vector<MixSection> sections;
                   if (std::string error = parseMixSections(value, sections); !error.empty())
                       return error;
                   o.sections = std::string(value);
                   return {};
               })
        .value("min-share", 0, "PERCENT", "a percentage",
               "flag channels of --mix-report that stand above the mix in less than PERCENT of their energy "
               "(0 to 100, default 40)",
               [&o](std::string_view value) -> std::string {
                   const std::optional<double> share = tools::parseDecimal(value);
                   // The percentage is checked before scaling, so "40" passes and "0.4" is taken
                   // as 0.4 percent, not 40.
                   if (!share || *share < 0 || *share > 100)
                       return "option '--min-share' needs a percentage from 0 to 100, not '" + std::string(value) +
                              "'";
                   // Stored as a fraction: "25" becomes 0.25, the scale of
                   // MixReportSettings::minimumShare, whose default 0.40 matches the option's
                   // default of 40.
                   o.minimumShare = *share / 100.0;
                   return {};
               })
        .value("reference", 0, "FILE", "a file",
               "compare --mix-report's octave bands with the median of these references (the option again for "
               "each): a WAV file, measured as the mix is, or a text file of 'CENTRE LEVEL' lines (an octave band's "
               "centre in Hz and its level against the whole in dB)",
               [&o](std::string_view value) -> std::string {
                   // Each '--reference' appends one path, so the option may be repeated; the files
                   // are not opened here.
                   o.references.emplace_back(value);
                   return {};
               })
        .takes(tools::filesEnding({"wav", "txt"}))
        .flag("force", 'f',
              "replace existing outputs all the same: files that are not WAV files, read-only ones, and the "
              "file named by --dump-xm",
              o.force)
        .flag("quiet", 'q', "no progress bar", o.quiet)
        .operands("SONG.xm", "song file name", o.songPaths)
        .takes(tools::filesEnding({"xm", "mod", "song"}))
        .epilogue("--info, --dump-xm, --dump-samples, --stems and --mix-report replace the rendering unless --output is given "
                  "too. Several songs are each rendered to a WAV file named after the song, in the current "
                  "directory or in the one --output names; a song that fails does not stop the others, and they "
                  "are named at the end. A progress bar goes to standard error when it is a terminal, fitted to "
                  "its width.")
        .epilogue(tools::outputConventionsHelp("a WAV file", "any file for --dump-xm"))
        .exitStatus("the song cannot be read or used or an output cannot be written")
        .summary("render songs offline to WAV files, exactly as the QZ5M engine plays them")
        .example("qz5m-render", "zerith.wav: one pass of the built-in song")
        .example("qz5m-render tune.xm", "tune.wav in the current directory")
        .example("qz5m-render -t 30 -o intro.wav tune.xm", "the first 30 seconds into intro.wav")
        .example("qz5m-render -o - tune.xm | aplay", "the WAV on standard output, played by another program")
        .example("qz5m-render --info tune.xm", "what the song holds and how long one pass lasts")
        .example("qz5m-render --stems stems tune.xm", "each channel alone, as stems/channel_NN.wav")
        .example("qz5m-render -o wavs a.xm b.song", "wavs/a.wav and wavs/b.wav");
    // The line is returned by value, and the closures inside it still refer to the caller's o and
    // mute.
    return line;
}

}  // namespace

ParsedOptions parseOptions(std::span<const char* const> arguments)
{
    ParsedOptions parsed;
    // Mute is gathered apart from the options and copied in only once parsing succeeds, so a help
    // or error outcome leaves the channel selection untouched.
    std::optional<uint32_t> mute;
    tools::CommandLine line = renderCommandLine(parsed.options, mute);
    // Help, version, usage errors and document requests return at once, and none of the
    // cross-option checks below run for them.
    switch (line.parse(arguments)) {
    case tools::CommandLineOutcome::help:
        parsed.options.help = true;
        return parsed;
    case tools::CommandLineOutcome::version:
        parsed.options.version = true;
        return parsed;
    case tools::CommandLineOutcome::usageError:
        parsed.error = line.error();
        return parsed;
    case tools::CommandLineOutcome::document:
        parsed.document = line.document();
        return parsed;
    case tools::CommandLineOutcome::run:
        // Without '--mute' the mask is 0.
        parsed.options.channels.mute = mute.value_or(0u);
        break;
    }
    // The checks run in order and only the first that matches is reported, so a command line with
    // several conflicts shows one error at a time.
    const RenderOptions& o = parsed.options;
    // Since '--min-share' is detected by comparing with 0.40, '--min-share 40' without
    // '--mix-report' passes unnoticed. When several report options appear without it, '--sections'
    // is named first, then '--reference', then '--min-share': '--min-share 30 --reference r.wav'
    // reports '--reference belongs to --mix-report'. The '--dump-xm' and '--stems' check comes
    // before the standard-output one, so '-o - --stems d a.xm b.xm' is reported for '--stems'.
    if (!o.songPaths.empty() && !o.needsSong())
        parsed.error = "'--dump-samples' alone uses no song; drop '" + o.songPaths.front() + "'";
    else if ((o.sections || o.minimumShare != 0.40 || !o.references.empty()) && !o.mixReport)
        parsed.error = std::string(o.sections ? "--sections" : o.references.empty() ? "--min-share" : "--reference") +
                       " belongs to --mix-report";
    else if (o.songPaths.size() > 1 && (o.dumpXmPath || o.stemsDirectory))
        parsed.error = std::string(o.dumpXmPath ? "--dump-xm" : "--stems") + " takes one song, not " +
                       std::to_string(o.songPaths.size());
    else if (o.songPaths.size() > 1 && o.renders() && o.outputPath == standardOutput)
        parsed.error = "standard output takes one song's WAV, not " + std::to_string(o.songPaths.size());
    // An empty error with neither help, version nor document set means the options are ready to
    // use.
    return parsed;
}

// Builds the whole command line just to read its usage text, so the help shown and the options
// parsed come from one definition.
std::string usageText()
{
    // The options are never filled: usage() only formats the option table, and the closures bound
    // to these objects do not run.
    RenderOptions unused;
    std::optional<uint32_t> mute;
    return renderCommandLine(unused, mute).usage();
}

}  // namespace qz5m::render
