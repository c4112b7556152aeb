// Windows, OpenGL contexts, the message queue and message boxes over SDL2.
//
// The X11 visual of an OpenGL window is fixed when the window is made, while
// the shell picks the pixel format after making the window. So a window
// starts as a plain hidden SDL window (which proves there is a display), and
// setting its pixel format re-creates it, still hidden, as an OpenGL window
// with that format. Nothing is shown before showWindow.
#include "platform/window.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/linux/native_objects.h"

namespace qz5m::platform {

struct WindowClass {
    char name[64];
    WindowProcedure procedure;
    int windowCount;
};

namespace {

constexpr const char* windowDataKey = "qz5m.window";
constexpr int probeWindowSize = 1;

std::array<WindowClass, 4> windowClasses{};

// A posted quit is not an SDL event: like the system's quit message it is a
// flag on the queue, taken before any other message so that no stream of
// input can hold it back.
bool quitPosted = false;
int quitExitCode = 0;

void reportSdlFailure(const char* what)
{
    std::fprintf(stderr, "qz5m: %s: %s\n", what, SDL_GetError());
}

WindowClass* findClass(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (auto& windowClass : windowClasses)
        if (windowClass.procedure != nullptr && std::strcmp(windowClass.name, name) == 0)
            return &windowClass;
    return nullptr;
}

// Without a desktop display SDL falls back to drivers that show nothing
// (offscreen) or take over the console (KMS/DRM); a window there would run
// unseen or unasked, so only X11 and Wayland count, unless someone asked for
// another driver by name.
bool videoDriverIsReal()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr)
        return false;
    if (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0)
        return true;
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    return requested != nullptr && std::strstr(requested, driver) != nullptr;
}

bool startVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    // Ctrl+C and kill keep their default meaning for a windowed program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A plain desktop window: the screen may blank and lock as the desktop
    // decides, however long the program runs, and the compositor treats the
    // window like any other. (SDL's defaults suit full-screen games: it would
    // suspend the screen saver and ask to bypass the compositor.) Settings in
    // the environment still win.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reportSdlFailure("no display to open a window on");
        return false;
    }
    if (!videoDriverIsReal()) {
        const char* display = SDL_getenv("DISPLAY");
        std::fprintf(stderr, "qz5m: no X11 or Wayland display could be opened (DISPLAY is \"%s\")\n",
                     display != nullptr ? display : "");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// The pixel formats offered for a request, best first. Mesa offers no
// 16-bit stencil buffer (Xvfb and most drivers), so the request's stencil
// depth is followed by 8 bits and then none; everything else is as asked.
constexpr int stencilFallbacks = 3;

int stencilBitsOf(const PixelFormatRequest& request, int format)
{
    const int requested = request.stencilBits;
    switch (format) {
    case 1: return requested;
    case 2: return requested > 8 ? 8 : -1;
    case 3: return requested > 0 ? 0 : -1;
    }
    return -1;
}

int channelBits(int colourBits)
{
    if (colourBits >= 24)
        return 8;
    if (colourBits >= 15)
        return 5;
    return 0;
}

void applyFormat(const PixelFormatRequest& request, int stencilBits)
{
    SDL_GL_ResetAttributes();
    const int channel = channelBits(request.colourBits);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, request.redBits > 0 ? request.redBits : channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, request.greenBits > 0 ? request.greenBits : channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, request.blueBits > 0 ? request.blueBits : channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, request.accumRedBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, request.accumGreenBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, request.accumBlueBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, request.accumAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (request.flags & pixelDoubleBuffer) != 0 ? 1 : 0);
    // The fixed-function pipeline: an OpenGL 1.1 compatibility context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

bool formatIsOffered(const PixelFormatRequest& request, int format)
{
    const int stencilBits = stencilBitsOf(request, format);
    if (stencilBits < 0)
        return false;
    applyFormat(request, stencilBits);
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, probeWindowSize, probeWindowSize,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr)
        return false;
    SDL_DestroyWindow(probe);
    return true;
}

SDL_Window* createSdlWindow(const NativeWindow& window, Uint32 flags)
{
    SDL_Window* sdlWindow = SDL_CreateWindow(window.title.c_str(), 0, 0, window.clientWidth,
                                             window.clientHeight, flags | SDL_WINDOW_HIDDEN);
    if (sdlWindow != nullptr)
        SDL_SetWindowData(sdlWindow, windowDataKey, const_cast<NativeWindow*>(&window));
    return sdlWindow;
}

NativeWindow* windowOfEvent(Uint32 windowId)
{
    SDL_Window* sdlWindow = SDL_GetWindowFromID(windowId);
    if (sdlWindow == nullptr)
        return nullptr;
    return static_cast<NativeWindow*>(SDL_GetWindowData(sdlWindow, windowDataKey));
}

// Keys pressed with Alt are the system's, as Alt+F4 is: they go to the
// default procedure instead of arriving as key presses.
constexpr intptr_t systemKeyFlag = 1;

void translateEvent(const SDL_Event& event, Message& message)
{
    message = Message{nullptr, MessageKind::Other, event.type, 0, 0};
    switch (event.type) {
    case SDL_WINDOWEVENT:
        message.window = windowOfEvent(event.window.windowID);
        message.wParam = event.window.event;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            message.kind = MessageKind::Close;
        break;
    case SDL_KEYDOWN:
        message.window = windowOfEvent(event.key.windowID);
        // SDL's key code for Escape is the same 0x1B.
        message.wParam = static_cast<uintptr_t>(event.key.keysym.sym);
        if ((event.key.keysym.mod & KMOD_ALT) != 0)
            message.lParam = systemKeyFlag;
        else
            message.kind = MessageKind::KeyDown;
        break;
    case SDL_KEYUP:
        message.window = windowOfEvent(event.key.windowID);
        message.wParam = static_cast<uintptr_t>(event.key.keysym.sym);
        break;
    case SDL_MOUSEMOTION:
        message.window = windowOfEvent(event.motion.windowID);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        message.window = windowOfEvent(event.button.windowID);
        break;
    default:
        // SDL's own quit event (last window closed, session ending) is not
        // the program's quit message: the close request already arrived.
        break;
    }
}

}  // namespace

bool registerWindowClass(const char* className, WindowProcedure procedure)
{
    if (className == nullptr || procedure == nullptr || std::strlen(className) >= sizeof(WindowClass::name)
        || findClass(className) != nullptr)
        return false;
    for (auto& windowClass : windowClasses) {
        if (windowClass.procedure == nullptr) {
            std::strcpy(windowClass.name, className);
            windowClass.procedure = procedure;
            windowClass.windowCount = 0;
            return true;
        }
    }
    return false;
}

bool unregisterWindowClass(const char* className)
{
    WindowClass* windowClass = findClass(className);
    if (windowClass == nullptr || windowClass->windowCount != 0)
        return false;
    // The video system stays up until the process ends: shutting it down
    // would unload the OpenGL driver, which some drivers do not survive
    // being loaded again, and leave its allocations unaccounted for.
    *windowClass = WindowClass{};
    return true;
}

WindowHandle createWindow(const char* className, const char* title, int clientWidth, int clientHeight)
{
    WindowClass* windowClass = findClass(className);
    if (windowClass == nullptr || clientWidth <= 0 || clientHeight <= 0 || !startVideo())
        return nullptr;
    auto* window = new NativeWindow{nullptr, windowClass, title != nullptr ? title : "", clientWidth, clientHeight,
                                    NativeDeviceContext{}};
    window->deviceContext.window = window;
    window->sdlWindow = createSdlWindow(*window, 0);
    if (window->sdlWindow == nullptr) {
        reportSdlFailure("cannot create the window");
        delete window;
        return nullptr;
    }
    ++windowClass->windowCount;
    // The procedure hears of its window's birth before creation returns, and
    // may refuse it with -1.
    if (windowClass->procedure(Message{window, MessageKind::Create, 0, 0, 0}) == -1) {
        destroyWindow(window);
        return nullptr;
    }
    return window;
}

bool destroyWindow(WindowHandle window)
{
    if (window == nullptr)
        return false;
    window->windowClass->procedure(Message{window, MessageKind::Destroy, 0, 0, 0});
    SDL_DestroyWindow(window->sdlWindow);
    --const_cast<WindowClass*>(window->windowClass)->windowCount;
    delete window;
    return true;
}

DeviceContext acquireDeviceContext(WindowHandle window)
{
    return window != nullptr ? &window->deviceContext : nullptr;
}

bool releaseDeviceContext(WindowHandle window, DeviceContext context)
{
    // The context belongs to its window and lives as long as it does.
    return window != nullptr && context == &window->deviceContext;
}

int choosePixelFormat(DeviceContext context, const PixelFormatRequest& request)
{
    if (context == nullptr)
        return 0;
    for (int format = 1; format <= stencilFallbacks; ++format)
        if (formatIsOffered(request, format))
            return format;
    reportSdlFailure("no matching OpenGL pixel format");
    return 0;
}

bool setPixelFormat(DeviceContext context, int format, const PixelFormatRequest& request)
{
    if (context == nullptr || context->pixelFormat != 0)
        return false;
    const int stencilBits = stencilBitsOf(request, format);
    if (stencilBits < 0)
        return false;
    applyFormat(request, stencilBits);
    NativeWindow& window = *context->window;
    SDL_Window* glWindow = createSdlWindow(window, SDL_WINDOW_OPENGL);
    if (glWindow == nullptr) {
        reportSdlFailure("cannot set the pixel format");
        return false;
    }
    SDL_DestroyWindow(window.sdlWindow);
    window.sdlWindow = glWindow;
    context->pixelFormat = format;
    return true;
}

GlContext createGlContext(DeviceContext context)
{
    if (context == nullptr || context->pixelFormat == 0)
        return nullptr;
    // SDL makes a new context current; creating one should not.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext created = SDL_GL_CreateContext(context->window->sdlWindow);
    if (created == nullptr) {
        reportSdlFailure("cannot create the OpenGL context");
        return nullptr;
    }
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    return static_cast<GlContext>(created);
}

bool makeGlContextCurrent(DeviceContext context, GlContext glContext)
{
    if (glContext == nullptr)
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    if (context == nullptr || context->pixelFormat == 0)
        return false;
    if (SDL_GL_MakeCurrent(context->window->sdlWindow, static_cast<SDL_GLContext>(glContext)) != 0) {
        reportSdlFailure("cannot make the OpenGL context current");
        return false;
    }
    return true;
}

bool deleteGlContext(GlContext glContext)
{
    if (glContext == nullptr)
        return false;
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext));
    return true;
}

void swapBuffers(DeviceContext context)
{
    if (context != nullptr && context->pixelFormat != 0)
        SDL_GL_SwapWindow(context->window->sdlWindow);
}

void showWindow(WindowHandle window)
{
    if (window != nullptr)
        SDL_ShowWindow(window->sdlWindow);
}

void bringToForeground(WindowHandle window)
{
    if (window != nullptr)
        SDL_RaiseWindow(window->sdlWindow);
}

void giveKeyboardFocus(WindowHandle window)
{
    if (window != nullptr)
        SDL_SetWindowInputFocus(window->sdlWindow);
}

bool peekMessage(Message& message)
{
    if (quitPosted) {
        quitPosted = false;
        message = Message{nullptr, MessageKind::Quit, 0, static_cast<uintptr_t>(quitExitCode), 0};
        return true;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0)
        return false;
    translateEvent(event, message);
    return true;
}

void translateMessage(const Message&)
{
    // No character messages are used, so there is nothing to translate.
}

intptr_t dispatchMessage(const Message& message)
{
    if (message.window == nullptr)
        return 0;
    return message.window->windowClass->procedure(message);
}

intptr_t defaultWindowProcedure(const Message& message)
{
    // Alt+F4 asks the window to close, as the close box does.
    if (message.window != nullptr && message.nativeCode == SDL_KEYDOWN && message.lParam == systemKeyFlag
        && message.wParam == static_cast<uintptr_t>(SDLK_F4))
        return message.window->windowClass->procedure(
            Message{message.window, MessageKind::Close, SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, 0});
    return 0;
}

void postQuitMessage(int exitCode)
{
    quitPosted = true;
    quitExitCode = exitCode;
}

void showMessageBox(const char* text, const char* caption, MessageBoxIcon icon)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    const Uint32 flags = icon == MessageBoxIcon::Exclamation ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
}

}  // namespace qz5m::platform
