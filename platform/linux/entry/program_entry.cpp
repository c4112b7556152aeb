// Process entry: hands control to the program's main routine. The command
// line is not used.
#include "shell/main_routine.h"

int main() { return qz5m::shell::mainRoutine(); }
