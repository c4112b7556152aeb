// What qz5m-render does with a parsed command line.
#pragma once

#include <cstdio>

#include "render_options.h"

namespace qz5m::render {

// Does the work the options ask for, printing reports on out and messages
// on errors (one line each). Returns the exit code.
int runRender(const RenderOptions& options, std::FILE* out, std::FILE* errors);

// The output name a rendering takes without --output.
std::string defaultOutputPath(const std::string& songStem);

}  // namespace qz5m::render
