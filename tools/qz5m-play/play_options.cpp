#include "play_options.h"

#include <string_view>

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
    for (const char* argument : arguments) {
        const std::string_view a = argument;
        if (!optionsEnded && a == "--")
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
    if (options.help || options.version)
        parsed.error.clear();
    return parsed;
}

std::string playUsageText()
{
    return "Usage: qz5m-play [OPTIONS] [SONG.xm]\n"
           "Plays a song through the system's audio device exactly as the QZ5M engine\n"
           "plays it: the built-in song 'zerith' or any XM file.\n"
           "\n"
           "On a terminal a status line shows, as it is heard, the order position and\n"
           "pattern, the row (positions and rows count from 0; after the slash, how\n"
           "many there are), the time played and the length of one pass. q or Escape\n"
           "quits, and so does Ctrl-C. Playing ends after one pass of the song (where\n"
           "playback would return to an order position and row it has already played).\n"
           "\n"
           "  -l, --loop     keep playing after one pass, as the program does\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Exit status: 0 at the end or after q or Escape, 1 when the song cannot be\n"
           "read or no audio device opens, 2 on a usage error, 130 after Ctrl-C.\n";
}

}  // namespace qz5m::play
