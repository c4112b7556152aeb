/*
 * Sets up the window's viewport, a perspective projection whose aspect comes from the shell's
 * screen settings, and the fixed OpenGL state; window creation calls resizeScene and then
 * initialiseGl once the rendering context is current.
 */
#include "shell/scene.h"

#include "platform/gl.h"
#include "shell/shell_state.h"

namespace qz5m::shell {

namespace {

constexpr double fieldOfViewDegrees = 45.0;
constexpr double farPlane = 100.0;
// The near plane is a single-precision 0.01 widened, not the double 0.01.
constexpr double nearPlane = static_cast<double>(0.01f);

}  // namespace

void resizeScene(int width, int height)
{
    platform::gl::viewport(0, 0, width, height);
    // setPerspective leaves the projection matrix selected, so the model-view matrix has to be
    // chosen again before drawing.
    setPerspective(fieldOfViewDegrees, farPlane);
    platform::gl::matrixMode(platform::gl::MatrixMode::ModelView);
    platform::gl::loadIdentity();
}

void setPerspective(double fieldOfView, double farDistance)
{
    // The aspect comes from the screen settings, not from the viewport.
    const double aspect = static_cast<double>(shellState.screenWidth) / static_cast<double>(shellState.screenHeight);
    platform::gl::matrixMode(platform::gl::MatrixMode::Projection);
    platform::gl::loadIdentity();
    platform::gl::perspective(fieldOfView, aspect, nearPlane, farDistance);
}

void initialiseGl()
{
    platform::gl::smoothShading();
    platform::gl::clearColour(0.0f, 0.0f, 0.0f, 0.0f);
    platform::gl::depthFunctionLessOrEqual();
    platform::gl::nicestPerspectiveCorrection();
    platform::gl::enable(platform::gl::Capability::CullFace);
    // drawFrame switches to front-face culling on every frame, so this back-face choice holds only
    // until the first frame is drawn.
    platform::gl::cullFace(platform::gl::Face::Back);
}

}  // namespace qz5m::shell
