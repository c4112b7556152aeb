// Process entry of the windowed program: the run-time start-up calls
// WinMain, which hands control to the program's main routine. The command
// line and the show command are not used.
#include <windows.h>

#include "shell/main_routine.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return qz5m::shell::mainRoutine(); }
