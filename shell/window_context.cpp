/*
 * Creates the program's one window and its OpenGL rendering context step by step, storing each
 * handle in windowContext as soon as it is acquired so that killWindow can undo exactly what
 * exists. Every step that fails after the class is registered tears down through killWindow before
 * showing its message box, so a false return leaves no handle held. killWindow is also the normal
 * shutdown after the message loop ends. The window procedure turns Close and Escape into a quit
 * message, and that message is what ends the shell's loop.
 */
#include "shell/window_context.h"

#include "platform/gl.h"
#include "shell/scene.h"

namespace qz5m::shell {

WindowContext windowContext;

namespace {

constexpr const char* errorCaption = "ERROR";
constexpr const char* shutdownCaption = "SHUTDOWN ERROR";
constexpr uint16_t pixelFormatRequestSize = 40;
constexpr uint8_t depthBufferBits = 16;
constexpr uint8_t stencilBufferBits = 16;

void showError(const char* text)
{
    platform::showMessageBox(text, errorCaption, platform::MessageBoxIcon::Exclamation);
}

void showShutdownError(const char* text)
{
    platform::showMessageBox(text, shutdownCaption, platform::MessageBoxIcon::Information);
}

// A double-buffered RGBA window format with 16-bit depth and stencil
// buffers, main plane, nothing else asked for.
platform::PixelFormatRequest pixelFormatFor(int colourBits)
{
    platform::PixelFormatRequest request{};
    request.size = pixelFormatRequestSize;
    request.version = 1;
    request.flags = platform::pixelDrawToWindow | platform::pixelSupportOpenGl | platform::pixelDoubleBuffer;
    request.pixelType = platform::pixelTypeRgba;
    request.colourBits = static_cast<uint8_t>(colourBits);
    request.depthBits = depthBufferBits;
    request.stencilBits = stencilBufferBits;
    request.layerType = platform::mainPlane;
    return request;
}

// Runs the tear-down, then reports the step that failed.
bool failCreation(const char* text)
{
    // killWindow checks each handle for null, so it can follow a failure at any step.
    killWindow();
    showError(text);
    return false;
}

}  // namespace

bool createWindow(const char* title, int width, int height, int colourBits)
{
    // The request is built only once: a later creation reuses it with the first call's colour
    // bits, whatever colourBits it is given.
    if (!windowContext.pixelFormatFilled) {
        windowContext.pixelFormat = pixelFormatFor(colourBits);
        windowContext.pixelFormatFilled = true;
    }

    // Nothing exists yet to release, so this failure returns without running killWindow.
    if (!platform::registerWindowClass(windowClassName, windowProcedure)) {
        showError("Failed To Register The Window Class.");
        return false;
    }

    windowContext.window = platform::createWindow(windowClassName, title, width, height);
    if (windowContext.window == nullptr)
        return failCreation("Window Creation Error.");

    windowContext.deviceContext = platform::acquireDeviceContext(windowContext.window);
    if (windowContext.deviceContext == nullptr)
        return failCreation("Can't Create A GL Device Context.");

    // A result of 0 means no format matched the request.
    const int format = platform::choosePixelFormat(windowContext.deviceContext, windowContext.pixelFormat);
    if (format == 0)
        return failCreation("Can't Find A Suitable PixelFormat.");
    if (!platform::setPixelFormat(windowContext.deviceContext, format, windowContext.pixelFormat))
        return failCreation("Can't Set The PixelFormat.");

    windowContext.glContext = platform::createGlContext(windowContext.deviceContext);
    if (windowContext.glContext == nullptr)
        return failCreation("Can't Create A GL Rendering Context.");
    if (!platform::makeGlContextCurrent(windowContext.deviceContext, windowContext.glContext))
        return failCreation("Can't Activate The GL Rendering Context.");
    // Frames are never cleared, and some drivers start the depth buffer at
    // 0.0, where every fragment would fail the less-or-equal depth test.
    // One clear to the far value makes the first frames visible.
    platform::gl::clearDepthBuffer(1.0);

    // The window is shown only once the context is current, because the scene calls that follow
    // issue OpenGL commands that need it.
    platform::showWindow(windowContext.window);
    platform::bringToForeground(windowContext.window);
    platform::giveKeyboardFocus(windowContext.window);
    resizeScene(width, height);
    initialiseGl();
    return true;
}

// Every step runs whatever the earlier ones did. A released handle is
// forgotten whether or not its release succeeded, so nothing is released
// twice.
void killWindow()
{
    // Handles are released in the reverse order of creation: the context is made non-current
    // before it is deleted, and the device context is released before its window is destroyed.
    if (windowContext.glContext != nullptr) {
        if (!platform::makeGlContextCurrent(nullptr, nullptr))
            showShutdownError("Release Of DC And RC Failed.");
        if (!platform::deleteGlContext(windowContext.glContext))
            showShutdownError("Release Rendering Context Failed.");
        windowContext.glContext = nullptr;
    }
    if (windowContext.deviceContext != nullptr) {
        if (!platform::releaseDeviceContext(windowContext.window, windowContext.deviceContext))
            showShutdownError("Release Device Context Failed.");
        windowContext.deviceContext = nullptr;
    }
    if (windowContext.window != nullptr) {
        if (!platform::destroyWindow(windowContext.window))
            showShutdownError("Could Not Release hWnd.");
        windowContext.window = nullptr;
    }
    // Every shown caller comes after a successful registration, so this step is always attempted.
    if (!platform::unregisterWindowClass(windowClassName))
        showShutdownError("Could Not Unregister Class.");
}

intptr_t windowProcedure(const platform::Message& message)
{
    switch (message.kind) {
    case platform::MessageKind::Create:
    case platform::MessageKind::Destroy:
        return 0;
    case platform::MessageKind::Close:
        // Close does not destroy the window here; the quit message ends the message loop, and
        // killWindow destroys the window afterwards.
        platform::postQuitMessage(0);
        return 0;
    case platform::MessageKind::KeyDown:
        // Every other key is swallowed here.
        if (message.wParam == platform::keyEscape)
            platform::postQuitMessage(0);
        return 0;
    // Any other message goes to the platform's default handling.
    default:
        return platform::defaultWindowProcedure(message);
    }
}

}  // namespace qz5m::shell
