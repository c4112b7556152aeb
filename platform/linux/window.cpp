// Placeholder: no windowing system yet; every step fails.
#include "platform/window.h"

#include <cstdio>

namespace qz5m::platform {

bool registerWindowClass(const char*, WindowProcedure) { return false; }
bool unregisterWindowClass(const char*) { return true; }
WindowHandle createWindow(const char*, const char*, int, int) { return nullptr; }
bool destroyWindow(WindowHandle) { return true; }
DeviceContext acquireDeviceContext(WindowHandle) { return nullptr; }
bool releaseDeviceContext(WindowHandle, DeviceContext) { return true; }
int choosePixelFormat(DeviceContext, const PixelFormatRequest&) { return 0; }
bool setPixelFormat(DeviceContext, int, const PixelFormatRequest&) { return false; }
GlContext createGlContext(DeviceContext) { return nullptr; }
bool makeGlContextCurrent(DeviceContext, GlContext) { return false; }
bool deleteGlContext(GlContext) { return true; }
void swapBuffers(DeviceContext) {}
void showWindow(WindowHandle) {}
void bringToForeground(WindowHandle) {}
void giveKeyboardFocus(WindowHandle) {}
bool peekMessage(Message&) { return false; }
void translateMessage(const Message&) {}
intptr_t dispatchMessage(const Message&) { return 0; }
intptr_t defaultWindowProcedure(const Message&) { return 0; }
void postQuitMessage(int) {}

void showMessageBox(const char* text, const char* caption, MessageBoxIcon)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace qz5m::platform
