#include "shell/frame.h"

#include "platform/gl.h"
#include "shell/text_overlay.h"

namespace qz5m::shell {

void drawFrame()
{
    using namespace platform::gl;
    // No texture exists, so texturing leaves the glyphs plain white.
    enable(Capability::Texture2D);
    enable(Capability::DepthTest);
    depthMask(true);
    enable(Capability::CullFace);
    disable(Capability::Blend);
    // The glyphs' visible faces wind counter-clockwise: with clockwise as
    // the front, culling the front keeps them.
    cullFace(Face::Front);
    frontFace(Winding::Clockwise);
    colour(1.0f, 1.0f, 1.0f);
    // Lines are laid out directly in normalised device coordinates.
    matrixMode(MatrixMode::Projection);
    loadIdentity();

    resetLines();
    printLine("QZ5M v0.3 engine is activated");
    printLine("'zerith' by morvane now playing");
    printLine("press ESC for exit");
}

}  // namespace qz5m::shell
