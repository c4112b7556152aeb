// What a tool says of the mixer's settings in its environment before it
// plays: the engine takes a value it does not know as no setting, and says
// nothing.
#pragma once

#include <string>

namespace qz5m::tools {

// "warning: ..." naming the variable and the values it takes, when it holds
// another; empty otherwise.
std::string mixEnvironmentWarning();

}  // namespace qz5m::tools
