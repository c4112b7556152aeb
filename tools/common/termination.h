// The signals that end a process (Ctrl-C, a closed terminal, kill, a broken
// pipe, ...): a tool either ends at once, removing the temporary files it
// has not finished and closing the terminal line it is drawing, or is told
// and stops by itself. Either way its exit code is 128 + the signal's
// number.
//
// Where the system has no such signal (Windows has no SIGHUP or SIGQUIT),
// the ones it has are handled. A signal ignored when the tool starts (as
// nohup ignores SIGHUP) stays ignored.
#pragma once

#include <string>

namespace qz5m::tools {

enum class OnTermination {
    exitNow,   // remove the protected files, end the terminal line, exit
    remember,  // note the signal for terminationSignal(); the tool stops itself
};

// Installs the handlers; call once, early in main.
void handleTerminationSignals(OnTermination mode);

// The first signal caught in remember mode, or 0.
int terminationSignal();

// The exit code for a tool ended by signal.
int exitCodeForSignal(int signal);

// A temporary file that a signal must not leave behind (exitNow mode), as
// many at once as a tool opens. False when it cannot be noted (no memory
// left): such a file must not be made.
bool protectFile(const std::string& path);
void releaseFile(const std::string& path);

// While a line is being redrawn on a terminal (a progress bar) on file
// descriptor fd, a signal ends it with a newline; -1 when none is open.
void setOpenTerminalLine(int fd);

}  // namespace qz5m::tools
