#include "shell/shell_state.h"

namespace qz5m::shell {

ShellState shellState;

}  // namespace qz5m::shell
