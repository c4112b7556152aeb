#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace qz5m::render {
namespace {

ParsedOptions failure(std::string message)
{
    ParsedOptions parsed;
    parsed.error = std::move(message);
    return parsed;
}

enum class Takes { nothing, value };

struct OptionSpec {
    std::string_view longName;
    char shortName;  // 0: none
    Takes takes;
    std::string_view valueName;  // for messages: "a file", "a number" ...
};

constexpr OptionSpec optionSpecs[] = {
    {"--help", 'h', Takes::nothing, ""},
    {"--version", 0, Takes::nothing, ""},
    {"--info", 0, Takes::nothing, ""},
    {"--quiet", 'q', Takes::nothing, ""},
    {"--output", 'o', Takes::value, "a file name"},
    {"--seconds", 't', Takes::value, "a number of seconds"},
    {"--threads", 'j', Takes::value, "a number of threads"},
    {"--dump-samples", 0, Takes::value, "a directory"},
    {"--dump-xm", 0, Takes::value, "a file name"},
    {"--stems", 0, Takes::value, "a directory"},
    {"--solo", 0, Takes::value, "a list of channels"},
    {"--mute", 0, Takes::value, "a list of channels"},
};

// The option an argument names, and the value attached to it, if any.
struct Match {
    const OptionSpec* option = nullptr;
    std::optional<std::string_view> attached;
};

Match matchOption(std::string_view argument)
{
    for (const OptionSpec& option : optionSpecs) {
        if (argument == option.longName)
            return {&option, std::nullopt};
        if (option.takes == Takes::value && argument.size() > option.longName.size() &&
            argument.starts_with(option.longName) && argument[option.longName.size()] == '=')
            return {&option, argument.substr(option.longName.size() + 1)};
        if (option.shortName && argument.size() >= 2 && argument[0] == '-' && argument[1] == option.shortName) {
            if (argument.size() == 2)
                return {&option, std::nullopt};
            if (option.takes == Takes::value)
                return {&option, argument.substr(2)};
        }
    }
    return {};
}

std::optional<double> parseSeconds(std::string_view text)
{
    const std::string value(text);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || end != value.c_str() + value.size() || errno != 0 || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

std::optional<int> parseCount(std::string_view text)
{
    const std::string value(text);
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || end != value.c_str() + value.size() || errno != 0 || count < 0 || count > 1 << 20)
        return std::nullopt;
    return static_cast<int>(count);
}

// Stores one option's value; an error message when the value is wrong.
std::string apply(RenderOptions& options, const OptionSpec& option, std::string_view value)
{
    const std::string name(option.longName);
    if (option.takes == Takes::value && value.empty())
        return "option '" + name + "' needs " + std::string(option.valueName);
    if (name == "--help")
        options.help = true;
    else if (name == "--version")
        options.version = true;
    else if (name == "--info")
        options.info = true;
    else if (name == "--quiet")
        options.quiet = true;
    else if (name == "--output")
        options.outputPath = std::string(value);
    else if (name == "--dump-samples")
        options.dumpSamplesDirectory = std::string(value);
    else if (name == "--dump-xm")
        options.dumpXmPath = std::string(value);
    else if (name == "--stems")
        options.stemsDirectory = std::string(value);
    else if (name == "--solo" || name == "--mute") {
        std::string error;
        const std::optional<uint32_t> set = tools::parseChannelList(value, error);
        if (!set)
            return "option '" + name + "': " + error;
        if (name == "--solo")
            options.channels.solo = options.channels.solo.value_or(0u) | *set;
        else
            options.channels.mute |= *set;
    }
    else if (name == "--seconds") {
        const std::optional<double> seconds = parseSeconds(value);
        if (!seconds || *seconds <= 0 || *seconds > maxSeconds)
            return "option '--seconds' needs a number of seconds above 0 and at most 21600, not '" +
                   std::string(value) + "'";
        options.seconds = seconds;
    } else if (name == "--threads") {
        const std::optional<int> threads = parseCount(value);
        if (!threads || *threads < 1 || *threads > maxThreads)
            return "option '--threads' needs a whole number from 1 to 64, not '" + std::string(value) + "'";
        options.threads = *threads;
    }
    return {};
}

}  // namespace

ParsedOptions parseOptions(std::span<const char* const> arguments)
{
    ParsedOptions parsed;
    RenderOptions& options = parsed.options;
    for (const char* argument : arguments) {
        const std::string_view a = argument;
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            options.help = true;
            return parsed;
        }
        options.version = options.version || a == "--version";
    }
    if (options.version)
        return parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            if (a.empty())
                return failure("an empty song file name");
            if (options.songPath)
                return failure("unexpected argument '" + std::string(a) + "' (one song at a time)");
            options.songPath = std::string(a);
            continue;
        }
        const Match match = matchOption(a);
        if (!match.option)
            return failure("unknown option '" + std::string(a) + "'");
        std::string_view value;
        if (match.option->takes == Takes::value) {
            if (match.attached) {
                value = *match.attached;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return failure("option '" + std::string(match.option->longName) + "' needs " +
                               std::string(match.option->valueName));
            }
        }
        const std::string error = apply(options, *match.option, value);
        if (!error.empty())
            return failure(error);
    }
    if (options.songPath && !options.needsSong())
        return failure("'--dump-samples' alone uses no song; drop '" + *options.songPath + "'");
    return parsed;
}

std::string usageText()
{
    return "Usage: qz5m-render [OPTIONS] [SONG.xm]\n"
           "Renders a song offline exactly as the QZ5M engine plays it: the built-in\n"
           "song 'zerith' (baked as the program bakes it at start-up), any XM file, or\n"
           "a song source (SONG.song), compiled and baked as the program makes its song.\n"
           "The output is a WAV file, 44,100 Hz, 16-bit, stereo, byte for byte what the\n"
           "program hands to the audio device.\n"
           "\n"
           "  -o, --output FILE   write the WAV to FILE ('-' for standard output); default:\n"
           "                      the song's file name with .wav (zerith.wav for the\n"
           "                      built-in song), in the current directory\n"
           "  -t, --seconds N     render N seconds (N may have decimals; at most 21600).\n"
           "                      Default: one pass of the song, until playback would\n"
           "                      return to an order position and row it has already\n"
           "                      played (pattern loops excepted), at most 30 minutes\n"
           "  -j, --threads N     mix on N threads (default: one per core); the output is\n"
           "                      the same whatever N\n"
           "      --info          print the song's name, channels, patterns, instruments,\n"
           "                      samples, frequency table, speed, BPM, order list and the\n"
           "                      length of one pass\n"
           "      --dump-xm FILE  write the song image as a complete XM file (for the\n"
           "                      built-in song: after baking, as the program loads it)\n"
           "      --dump-samples DIR\n"
           "                      run the fifteen instrument programs in the order the\n"
           "                      engine runs them at start-up and write each result as\n"
           "                      DIR/instrument_NN.wav (NN = instrument 01..09, 11..16;\n"
           "                      44,100 Hz, 16-bit mono, the values before delta coding).\n"
           "                      DIR is created if missing. Prints one line per\n"
           "                      instrument: number, samples, peak and RMS.\n"
           "      --solo LIST     hear only these channels (1-based numbers and ranges:\n"
           "                      1,3-5); the song still runs every channel\n"
           "      --mute LIST     leave these channels out of the mix\n"
           "      --stems DIR     render each channel alone, in one run of the song (as\n"
           "                      long as the rendering), as DIR/channel_NN.wav (NN from\n"
           "                      01; only the channels heard, with --solo or --mute);\n"
           "                      where no channel's mix clips, the stems sum to the\n"
           "                      full mix\n"
           "  -q, --quiet         no progress bar\n"
           "  -h, --help          show this help and exit\n"
           "      --version       show the version and exit\n"
           "\n"
           "--info, --dump-xm, --dump-samples and --stems replace the rendering unless\n"
           "--output is given too. A song source's --info adds what each pattern costs of\n"
           "the image's budget. A progress bar goes to standard error when it is a\n"
           "terminal. Files are written under a temporary name and renamed when complete.\n"
           "\n"
           "Exit status: 0 on success, 1 when the song cannot be read or used or a file\n"
           "cannot be written, 2 on a usage error.\n";
}

}  // namespace qz5m::render
