// What the Linux backend's opaque handles point to. Shared by this backend's
// window and font sources only.
#pragma once

#include <string>

#include "platform/font.h"
#include "platform/window.h"

struct SDL_Window;

namespace qz5m::platform {

struct WindowClass;

struct NativeDeviceContext {
    NativeWindow* window;
    int pixelFormat;  // 0 until one is set; a window takes one format for life
    FontHandle selectedFont;
};

struct NativeWindow {
    SDL_Window* sdlWindow;
    const WindowClass* windowClass;
    std::string title;
    int clientWidth;
    int clientHeight;
    NativeDeviceContext deviceContext;  // one per window, owned by it
};

}  // namespace qz5m::platform
