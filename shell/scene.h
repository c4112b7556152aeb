// Viewport, projection and the fixed OpenGL state.
#pragma once

namespace qz5m::shell {

void resizeScene(int width, int height);
// Vertical field of view in degrees; the aspect comes from the shell's
// screen settings. Leaves the projection matrix selected.
void setPerspective(double fieldOfView, double farDistance);
void initialiseGl();

}  // namespace qz5m::shell
