// The program's main routine, called by the platform's start-up code.
#pragma once

namespace qz5m::shell {

// Opens the window, starts the music, runs the message loop; returns the
// process exit code.
int mainRoutine();

}  // namespace qz5m::shell
