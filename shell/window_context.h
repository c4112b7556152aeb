// The program's one window with its OpenGL rendering context: creation with
// a message box for each step that fails, the window procedure, and the
// tear-down that walks back from wherever creation stopped.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace qz5m::shell {

struct WindowContext {
    platform::WindowHandle window = nullptr;
    platform::DeviceContext deviceContext = nullptr;
    platform::GlContext glContext = nullptr;
    platform::PixelFormatRequest pixelFormat{};  // filled on the first creation, then kept
    bool pixelFormatFilled = false;
};

extern WindowContext windowContext;

inline constexpr const char* windowClassName = "OpenGL";

// False after a failure, which has been shown and cleaned up.
bool createWindow(const char* title, int width, int height, int colourBits);
void killWindow();
intptr_t windowProcedure(const platform::Message& message);

}  // namespace qz5m::shell
