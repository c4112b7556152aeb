#include "play_options.h"

#include "command_line.h"
#include "tool_conventions.h"

namespace qz5m::play {

namespace {

tools::CommandLine playCommandLine(PlayOptions& o)
{
    tools::CommandLine line(toolName, "[OPTIONS] [SONG.xm]",
                            "Plays a song through the system's audio device exactly as the QZ5M engine\n"
                            "plays it: the built-in song 'zerith' or any XM file.\n"
                            "\n"
                            "On a terminal a status line, fitted to its width, shows as it is heard the\n"
                            "order position and pattern, the row (positions and rows count from 0; after\n"
                            "the slash, how many there are), the time played and the length of one pass.\n"
                            "q or Escape quits, and so does Ctrl-C. Playing ends after one pass of the\n"
                            "song (where playback would return to an order position and row it has\n"
                            "already played).\n");
    line.flag("loop", 'l',
              "keep playing after one pass, as the program does; the status line shows the pass and the time "
              "within it",
              o.loop)
        .operand("SONG.xm", "song file name", o.songPath)
        .tooManyOperands("one song at a time")
        .epilogue(tools::exitStatusHelp("the song cannot be read or no audio device opens") +
                  " q and Escape end it with 0.");
    return line;
}

}  // namespace

ParsedPlayOptions parsePlayOptions(std::span<const char* const> arguments)
{
    ParsedPlayOptions parsed;
    tools::CommandLine line = playCommandLine(parsed.options);
    switch (line.parse(arguments)) {
    case tools::CommandLineOutcome::help:
        parsed.options.help = true;
        break;
    case tools::CommandLineOutcome::version:
        parsed.options.version = true;
        break;
    case tools::CommandLineOutcome::usageError:
        parsed.error = line.error();
        break;
    case tools::CommandLineOutcome::run:
        break;
    }
    return parsed;
}

std::string playUsageText()
{
    PlayOptions unused;
    return playCommandLine(unused).usage();
}

}  // namespace qz5m::play
