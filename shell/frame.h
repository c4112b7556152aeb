// One frame of the display: the three text lines, drawn over whatever the
// back buffer holds.
#pragma once

namespace qz5m::shell {

void drawFrame();

}  // namespace qz5m::shell
