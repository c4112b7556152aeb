// Prints the manual page of the program, qz5m(1), with the generator the
// tools' pages come from. The program takes no command line, so its page has
// no option table: only what it does, what it needs and how it ends.
#include <cstdio>

#include "command_line.h"

int main()
{
    using namespace qz5m::tools;
    CommandLine line("qz5m", "",
                     "Plays the song 'zerith' in a window. At start-up it runs fifteen small synthesizer programs\n"
                     "that make the song's instrument samples, writes them into the song image (an Extended\n"
                     "Module, XM) built into the program, loads it and plays it through its own sequencer and\n"
                     "software mixer on a time-critical audio thread. Meanwhile a 640 by 480 OpenGL window titled\n"
                     "\"QZ5M engine\" shows three lines of white outline text.\n"
                     "\n"
                     "Escape, the close box or Alt+F4 end it; other keys do nothing. It reads no files and keeps\n"
                     "no state between runs.\n");
    line.ignoresArguments()
        .summary("play the QZ5M engine's built-in song in a window")
        .epilogue("Display: it needs an X11 or Wayland display. Without one (no DISPLAY) it prints 'ERROR: Window "
                  "Creation Error.' on standard error and ends, as after any failed window creation. Every message "
                  "box it shows is also printed on standard error, since a box can wait unseen for a click.")
        .epilogue("Sound: without a sound device it shows its window all the same and says on standard error why the "
                  "music is off ('qz5m: the music is off: no audio device opens and starts').")
        .epilogue("Exit status: 0, after a normal quit and after a failed window creation alike.")
        .example("qz5m", "opens the window and plays the song until Escape")
        .example("Xvfb :5 & DISPLAY=:5 qz5m", "the same on a private X server, unseen");
    std::fputs(line.manualPage().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
