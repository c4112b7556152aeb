// Windows, rendering contexts, the message queue and message boxes: what the
// shell needs of the windowing system, one call per step it takes, so that
// the shell can report each failure with its own text.
#pragma once

#include <cstdint>

namespace qz5m::platform {

using WindowHandle = struct NativeWindow*;
using DeviceContext = struct NativeDeviceContext*;
using GlContext = struct NativeGlContext*;

enum class MessageKind : uint32_t {
    Create,   // sent to the procedure by createWindow before it returns
    Destroy,  // sent to the procedure by destroyWindow
    Close,    // the close box, or Alt+F4 through the default procedure
    KeyDown,  // a key pressed without Alt; key in wParam as a virtual-key code
    Quit,     // posted by postQuitMessage; exit code in wParam; never dispatched
    Other,    // anything else, keys pressed with Alt included; the shell hands
              // it to defaultWindowProcedure
};

inline constexpr uintptr_t keyEscape = 0x1B;

struct Message {
    WindowHandle window;
    MessageKind kind;
    uint32_t nativeCode;  // the backend's own message number, for the default procedure
    uintptr_t wParam;
    intptr_t lParam;
};

using WindowProcedure = intptr_t (*)(const Message& message);

// The pixel format request, field for field as the rendering context is
// described to the system (sizes in bits).
struct PixelFormatRequest {
    uint16_t size;
    uint16_t version;
    uint32_t flags;  // pixelDrawToWindow | pixelSupportOpenGl | pixelDoubleBuffer
    uint8_t pixelType;
    uint8_t colourBits;
    uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift;
    uint8_t alphaBits, alphaShift;
    uint8_t accumBits, accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    uint8_t depthBits;
    uint8_t stencilBits;
    uint8_t auxBuffers;
    uint8_t layerType;
    uint8_t reserved;
    uint32_t layerMask, visibleMask, damageMask;
};

inline constexpr uint32_t pixelDoubleBuffer = 0x01;
inline constexpr uint32_t pixelDrawToWindow = 0x04;
inline constexpr uint32_t pixelSupportOpenGl = 0x20;
inline constexpr uint8_t pixelTypeRgba = 0;
inline constexpr uint8_t mainPlane = 0;

// Window class of the program, with its window procedure. Registering a
// name twice fails; so does unregistering a class that still has windows.
bool registerWindowClass(const char* className, WindowProcedure procedure);
bool unregisterWindowClass(const char* className);

// A fixed-size window with title bar and close box whose client area is
// exactly clientWidth x clientHeight, at (0, 0), not yet shown. Null on failure.
WindowHandle createWindow(const char* className, const char* title, int clientWidth, int clientHeight);
bool destroyWindow(WindowHandle window);

DeviceContext acquireDeviceContext(WindowHandle window);  // null on failure
bool releaseDeviceContext(WindowHandle window, DeviceContext context);

// The best format the system offers for the request, 0 when none fits.
// Depth and colour are as asked; where no 16-bit stencil buffer exists, an
// 8-bit one and then none are taken instead. A window's format is set once.
int choosePixelFormat(DeviceContext context, const PixelFormatRequest& request);
bool setPixelFormat(DeviceContext context, int format, const PixelFormatRequest& request);

// An OpenGL 1.1 (compatibility) context for the context's pixel format; it
// is not made current. Null on failure.
GlContext createGlContext(DeviceContext context);
// makeGlContextCurrent(nullptr, nullptr) leaves no context current.
bool makeGlContextCurrent(DeviceContext context, GlContext glContext);
bool deleteGlContext(GlContext glContext);
void swapBuffers(DeviceContext context);

void showWindow(WindowHandle window);
void bringToForeground(WindowHandle window);
void giveKeyboardFocus(WindowHandle window);

// Takes one message off the queue without waiting; false when it is empty.
// A posted quit comes before anything else still queued.
bool peekMessage(Message& message);
void translateMessage(const Message& message);
// Hands the message to its window's procedure (0 for messages without one).
intptr_t dispatchMessage(const Message& message);
// What the system does with a message the procedure leaves alone: Alt+F4
// sends Close to the window's procedure; the rest is ignored.
intptr_t defaultWindowProcedure(const Message& message);
void postQuitMessage(int exitCode);

enum class MessageBoxIcon { Exclamation, Information };

// Shows a modal box with one OK button. Every text also goes to standard
// error, so that nothing is lost where no one can click the box.
void showMessageBox(const char* text, const char* caption, MessageBoxIcon icon);

}  // namespace qz5m::platform
