// The shell's process-wide settings and loop state.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace qz5m::shell {

struct ShellState {
    // Floats because they feed both the window size and the aspect ratio.
    float screenWidth = 640.0f;
    float screenHeight = 480.0f;
    int colourDepth = 32;
    int32_t quitFlag = 0;
    platform::Message lastMessage{};  // its wParam becomes the exit code
};

extern ShellState shellState;

}  // namespace qz5m::shell
