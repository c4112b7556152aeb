#include "play_options.h"

#include <string_view>

#include "song_compile.h"

namespace qz5m::play {

ParsedPlayOptions parsePlayOptions(std::span<const char* const> arguments)
{
    ParsedPlayOptions parsed;
    PlayOptions& options = parsed.options;
    // The first mistake is reported; --help or --version anywhere wins.
    const auto fail = [&](std::string message) {
        if (parsed.error.empty())
            parsed.error = std::move(message);
    };
    bool optionsEnded = false;
    // --solo and --mute take a list, as the next argument or after '='.
    const auto channelList = [&](std::string_view name, std::string_view a, std::size_t& i) -> std::optional<uint32_t> {
        std::string_view text;
        if (a.size() > name.size())
            text = a.substr(name.size() + 1);
        else if (i + 1 < arguments.size())
            text = arguments[++i];
        else {
            fail("option '" + std::string(name) + "' needs a list of channels");
            return std::nullopt;
        }
        std::string error;
        const std::optional<uint32_t> set = tools::parseChannelList(text, error);
        if (!set)
            fail("option '" + std::string(name) + "': " + error);
        return set;
    };
    const auto isOption = [](std::string_view a, std::string_view name) {
        return a == name || (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=');
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        if (!optionsEnded && isOption(a, "--solo")) {
            if (const auto set = channelList("--solo", a, i))
                options.channels.solo = options.channels.solo.value_or(0u) | *set;
        } else if (!optionsEnded && isOption(a, "--mute")) {
            if (const auto set = channelList("--mute", a, i))
                options.channels.mute |= *set;
        } else if (!optionsEnded && (a == "--watch" || a == "-w"))
            options.watch = true;
        else if (!optionsEnded && a == "--")
            optionsEnded = true;
        else if (!optionsEnded && (a == "--help" || a == "-h"))
            options.help = true;
        else if (!optionsEnded && a == "--version")
            options.version = true;
        else if (!optionsEnded && (a == "--loop" || a == "-l"))
            options.loop = true;
        else if (!optionsEnded && a.size() > 1 && a[0] == '-')
            fail("unknown option '" + std::string(a) + "'");
        else if (a.empty())
            fail("an empty song file name");
        else if (options.songPath)
            fail("unexpected argument '" + std::string(a) + "' (one song at a time)");
        else
            options.songPath = std::string(a);
    }
    if (options.watch && parsed.error.empty() && !(options.songPath && tools::isSongSource(*options.songPath)))
        fail("--watch needs a song source (NAME.song)");
    if (options.help || options.version)
        parsed.error.clear();
    return parsed;
}

std::string playUsageText()
{
    return "Usage: qz5m-play [OPTIONS] [SONG.xm]\n"
           "Plays a song through the system's audio device exactly as the QZ5M engine\n"
           "plays it: the built-in song 'zerith', any XM file, or a song source, which\n"
           "is compiled and baked as the program makes its own song.\n"
           "\n"
           "On a terminal a status line shows, as it is heard, the order position and\n"
           "pattern, the row (positions and rows count from 0; after the slash, how\n"
           "many there are), the time played and the length of one pass, and which\n"
           "channels are muted. q or Escape quits, and so does Ctrl-C; the keys 1 to 9\n"
           "and 0 mute or unmute channels 1 to 10 (heard when the audio computed from\n"
           "then on is played, up to two seconds later). Playing ends after one pass of\n"
           "the song (where playback would return to an order position and row it has\n"
           "already played).\n"
           "\n"
           "  -l, --loop        keep playing after one pass, as the program does\n"
           "  -w, --watch       play a song source as it is edited: each save is\n"
           "                    compiled and heard at once from the same order position\n"
           "                    and row; a save that does not compile keeps the old song\n"
           "                    playing and shows why (plays until q)\n"
           "      --solo LIST   hear only these channels (1-based: 1,3-5)\n"
           "      --mute LIST   leave these channels out (the song still runs them)\n"
           "  -h, --help        show this help and exit\n"
           "      --version     show the version and exit\n"
           "\n"
           "Exit status: 0 at the end or after q or Escape, 1 when the song cannot be\n"
           "read or compiled or no audio device opens, 2 on a usage error, 130 after\n"
           "Ctrl-C.\n";
}

}  // namespace qz5m::play
