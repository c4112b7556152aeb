#include "shell/main_routine.h"

namespace qz5m::shell {

// Placeholder until the window and the message loop exist.
int mainRoutine() { return 0; }

}  // namespace qz5m::shell
