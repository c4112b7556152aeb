/*
 * Describes qz5m-play's command line by binding each option to a field of PlayOptions or to a
 * local mute value. parsePlayOptions runs that description and maps its outcome onto
 * ParsedPlayOptions. playUsageText builds the same description with throwaway targets only to
 * render the usage text, so the help always matches what the parser accepts.
 */
#include "play_options.h"

#include "channel_list.h"
#include "command_line.h"
#include "song_compile.h"
#include "tool_conventions.h"

namespace qz5m::play {

namespace {

// The returned CommandLine holds references to o and mute, which parse writes through. The caller
// must keep both alive until parsing ends, as parsePlayOptions does by keeping them in its own
// frame.
tools::CommandLine playCommandLine(PlayOptions& o, std::optional<uint32_t>& mute)
{
    tools::CommandLine line(toolName, "[OPTIONS] [SONG.xm ...]",
                            "Plays a song through the system's audio device exactly as the QZ5M engine\n"
                            "plays it: the built-in song 'zerith', any XM or MOD file, or a song source,\n"
                            "which is compiled and baked as the program makes its own song.\n"
                            "\n"
                            "On a terminal a status line, fitted to its width, shows as it is heard the\n"
                            "order position and pattern, the row (positions and rows count from 0; after\n"
                            "the slash, how many there are), the time played and the length of one pass,\n"
                            "and which channels are muted. q or Escape quits, and so does Ctrl-C; the\n"
                            "keys 1 to 9 and 0 mute or unmute channels 1 to 10 (heard when the audio\n"
                            "computed from then on is played, up to two seconds later). Playing ends\n"
                            "after one pass of the song (where playback would return to an order\n"
                            "position and row it has already played).\n"
                            "\n"
                            "Several songs play as a list, one pass each, with \"song K of N\" on the\n"
                            "status line; n or > goes to the next song, p or < back to the one before.\n");
    // --mute is stored in a local optional rather than in o.channels. It is copied in only on a
    // run outcome.
    line.flag("loop", 'l',
              "keep playing after one pass, as the program does; the status line shows the pass and the time "
              "within it. With several songs: the list again after its last song",
              o.loop)
        .flag("watch", 'w',
              "play a song source as it is edited: each save is compiled and heard at once from the same "
              "order position and row; a save that does not compile keeps the old song playing and says why "
              "(plays until q)",
              o.watch)
        .flag("shuffle", 's', "play the songs in a random order", o.shuffle)
        .value("solo", 0, "LIST", "a list of channels", "hear only these channels (1-based: 1,3-5)",
               tools::channelListStore("--solo", o.channels.solo))
        .value("mute", 0, "LIST", "a list of channels", "leave these channels out (the song still runs them)",
               tools::channelListStore("--mute", mute))
        .operands("SONG.xm", "song file name", o.songPaths)
        .takes(tools::filesEnding({"xm", "mod", "song"}))
        .exitStatus("the song cannot be read or compiled or no audio device opens", "q and Escape end it with 0.")
        .summary("play songs through the audio device, exactly as the QZ5M engine plays them")
        .example("qz5m-play", "the built-in song, one pass")
        .example("qz5m-play --loop tune.xm", "tune.xm over and over, as the program plays its song")
        .example("qz5m-play --shuffle *.xm", "every XM file here, in a random order")
        .example("qz5m-play --solo 1,3-5 tune.xm", "only channels 1, 3, 4 and 5")
        .example("qz5m-play --watch my.song", "heard anew at each save of the source");
    // The description is returned by value, and it still refers to the caller's o and mute.
    return line;
}

}  // namespace

ParsedPlayOptions parsePlayOptions(std::span<const char* const> arguments)
{
    ParsedPlayOptions parsed;
    std::optional<uint32_t> mute;
    // parsed.options is bound before parse, so a successful parse leaves its values already in
    // place.
    tools::CommandLine line = playCommandLine(parsed.options, mute);
    switch (line.parse(arguments)) {
    // The help and version outcomes only set flags. runPlay prints the text, so main does not need
    // to tell them apart from a run.
    case tools::CommandLineOutcome::help:
        parsed.options.help = true;
        break;
    case tools::CommandLineOutcome::version:
        parsed.options.version = true;
        break;
    case tools::CommandLineOutcome::usageError:
        // A non-empty error makes ok() false, and main then exits with the usage status.
        parsed.error = line.error();
        break;
    case tools::CommandLineOutcome::document:
        // main prints the document and exits without playing.
        parsed.document = line.document();
        break;
    case tools::CommandLineOutcome::run:
        // Without --mute, the mask has no bits set, so no channel is muted.
        parsed.options.channels.mute = mute.value_or(0u);
        // --watch needs exactly one path that is a song source. No path (the built-in song), an XM
        // file, or "a.song b.song" each set an error here, even though the parse itself succeeded.
        if (parsed.options.watch &&
            !(parsed.options.songPaths.size() == 1 && tools::isSongSource(parsed.options.songPaths.front())))
            parsed.error = "--watch needs one song source (NAME.song)";
        break;
    }
    return parsed;
}

std::string playUsageText()
{
    // usage() only reads the registered descriptions, so these targets are never filled.
    PlayOptions unused;
    std::optional<uint32_t> mute;
    return playCommandLine(unused, mute).usage();
}

}  // namespace qz5m::play
