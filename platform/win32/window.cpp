// Windows, device and rendering contexts, the message queue and message
// boxes over user32, GDI and WGL.
#include "platform/window.h"

#include <windows.h>

#include <cstdio>

namespace qz5m::platform {

namespace {

// One window class and one procedure for the process; the trampoline below
// hands every message of the class to it.
WindowProcedure installedProcedure = nullptr;

// time and pt of the message last taken off the queue, so that translating
// and dispatching it see the message as the system delivered it.
MSG lastPeeked = {};

// A null module name yields the executable's own handle. Registration, unregistration and window
// creation must all use this same instance.
HINSTANCE programInstance() { return GetModuleHandleA(nullptr); }

HWND nativeWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle portableWindow(HWND window) { return reinterpret_cast<WindowHandle>(window); }
HDC nativeContext(DeviceContext context) { return reinterpret_cast<HDC>(context); }

// Only five codes get kinds of their own. Every other code keeps its number in nativeCode for the
// default procedure.
MessageKind kindOf(UINT code)
{
    switch (code) {
    case WM_CREATE: return MessageKind::Create;
    case WM_DESTROY: return MessageKind::Destroy;
    case WM_CLOSE: return MessageKind::Close;
    case WM_KEYDOWN: return MessageKind::KeyDown;
    case WM_QUIT: return MessageKind::Quit;
    default: return MessageKind::Other;
    }
}

Message portableMessage(HWND window, UINT code, WPARAM wParam, LPARAM lParam)
{
    return Message{portableWindow(window), kindOf(code), code, wParam, lParam};
}

// Starts from the last peeked MSG so its time and pt carry over. Only window, code and parameters
// come from the portable message, so a message built by hand gets the time and point of whatever
// was peeked last.
MSG nativeMessage(const Message& message)
{
    MSG native = lastPeeked;
    native.hwnd = nativeWindow(message.window);
    native.message = message.nativeCode;
    native.wParam = message.wParam;
    native.lParam = message.lParam;
    return native;
}

// A null installed procedure sends every message to the system default.
LRESULT CALLBACK windowProcedureTrampoline(HWND window, UINT code, WPARAM wParam, LPARAM lParam)
{
    if (installedProcedure == nullptr) {
        return DefWindowProcA(window, code, wParam, lParam);
    }
    return installedProcedure(portableMessage(window, code, wParam, lParam));
}

// The request, field for field, in the system's own record.
PIXELFORMATDESCRIPTOR nativePixelFormat(const PixelFormatRequest& request)
{
    PIXELFORMATDESCRIPTOR native = {};
    native.nSize = request.size;
    native.nVersion = request.version;
    native.dwFlags = request.flags;
    native.iPixelType = request.pixelType;
    native.cColorBits = request.colourBits;
    native.cRedBits = request.redBits;
    native.cRedShift = request.redShift;
    native.cGreenBits = request.greenBits;
    native.cGreenShift = request.greenShift;
    native.cBlueBits = request.blueBits;
    native.cBlueShift = request.blueShift;
    native.cAlphaBits = request.alphaBits;
    native.cAlphaShift = request.alphaShift;
    native.cAccumBits = request.accumBits;
    native.cAccumRedBits = request.accumRedBits;
    native.cAccumGreenBits = request.accumGreenBits;
    native.cAccumBlueBits = request.accumBlueBits;
    native.cAccumAlphaBits = request.accumAlphaBits;
    native.cDepthBits = request.depthBits;
    native.cStencilBits = request.stencilBits;
    native.cAuxBuffers = request.auxBuffers;
    native.iLayerType = request.layerType;
    native.bReserved = request.reserved;
    native.dwLayerMask = request.layerMask;
    native.dwVisibleMask = request.visibleMask;
    native.dwDamageMask = request.damageMask;
    return native;
}

// The request's size field is copied into nSize, so callers are expected to put 40 there. Any
// other value describes a record the system does not expect.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
// The portable flag constants are passed through unchanged and must match the system's bits.
static_assert(pixelDoubleBuffer == PFD_DOUBLEBUFFER && pixelDrawToWindow == PFD_DRAW_TO_WINDOW &&
              pixelSupportOpenGl == PFD_SUPPORT_OPENGL && pixelTypeRgba == PFD_TYPE_RGBA &&
              mainPlane == PFD_MAIN_PLANE);
static_assert(keyEscape == VK_ESCAPE);

// A fixed-size window: title bar and close box, no sizing border, no
// minimise or maximise box.
constexpr DWORD frameStyle = WS_CAPTION | WS_SYSMENU;
// One style pair serves both AdjustWindowRectEx and CreateWindowExA, so the computed frame matches
// the window that gets built.
constexpr DWORD frameExtendedStyle = 0;

}  // namespace

// The procedure is stored before registering. It stays installed even when RegisterClassA fails,
// and a second registration replaces it for windows of every class.
bool registerWindowClass(const char* className, WindowProcedure procedure)
{
    installedProcedure = procedure;
    WNDCLASSA windowClass = {};
    // CS_OWNDC gives each window a private device context that keeps its pixel format across GetDC
    // calls. With a null background brush the system leaves erasing to the renderer.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedureTrampoline;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = programInstance();
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass) != 0;
}

bool unregisterWindowClass(const char* className)
{
    return UnregisterClassA(className, programInstance()) != 0;
}

WindowHandle createWindow(const char* className, const char* title, int clientWidth, int clientHeight)
{
    // The rectangle grows by the frame around the client area. For example, with a 3-pixel border
    // and a 20-pixel caption, {0, 0, 640, 480} becomes {-3, -23, 643, 483}, giving a 646 x 506
    // window.
    RECT frame = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, frameStyle, FALSE, frameExtendedStyle);
    // The clipping styles are added only here; they do not change the frame size. The outer frame,
    // not the client area, is placed at the screen origin.
    HWND window = CreateWindowExA(frameExtendedStyle, className, title,
                                  frameStyle | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  programInstance(), nullptr);
    return portableWindow(window);
}

bool destroyWindow(WindowHandle window) { return DestroyWindow(nativeWindow(window)) != 0; }

DeviceContext acquireDeviceContext(WindowHandle window)
{
    // With CS_OWNDC, every call for the same window returns the same private context.
    return reinterpret_cast<DeviceContext>(GetDC(nativeWindow(window)));
}

bool releaseDeviceContext(WindowHandle window, DeviceContext context)
{
    return ReleaseDC(nativeWindow(window), nativeContext(context)) != 0;
}

int choosePixelFormat(DeviceContext context, const PixelFormatRequest& request)
{
    const PIXELFORMATDESCRIPTOR native = nativePixelFormat(request);
    return ChoosePixelFormat(nativeContext(context), &native);
}

bool setPixelFormat(DeviceContext context, int format, const PixelFormatRequest& request)
{
    const PIXELFORMATDESCRIPTOR native = nativePixelFormat(request);
    // The index picks the format; the descriptor goes along because the call requires one.
    return SetPixelFormat(nativeContext(context), format, &native) != 0;
}

GlContext createGlContext(DeviceContext context)
{
    return reinterpret_cast<GlContext>(wglCreateContext(nativeContext(context)));
}

bool makeGlContextCurrent(DeviceContext context, GlContext glContext)
{
    return wglMakeCurrent(nativeContext(context), reinterpret_cast<HGLRC>(glContext)) != 0;
}

bool deleteGlContext(GlContext glContext) { return wglDeleteContext(reinterpret_cast<HGLRC>(glContext)) != 0; }
void swapBuffers(DeviceContext context) { SwapBuffers(nativeContext(context)); }

void showWindow(WindowHandle window) { ShowWindow(nativeWindow(window), SW_SHOW); }
void bringToForeground(WindowHandle window) { SetForegroundWindow(nativeWindow(window)); }
void giveKeyboardFocus(WindowHandle window) { SetFocus(nativeWindow(window)); }

// No window filter, so thread messages with a null hwnd, such as the quit message, come through
// too. The copy in lastPeeked lets translate and dispatch rebuild the full record.
bool peekMessage(Message& message)
{
    MSG native;
    if (!PeekMessageA(&native, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    lastPeeked = native;
    message = portableMessage(native.hwnd, native.message, native.wParam, native.lParam);
    return true;
}

void translateMessage(const Message& message)
{
    const MSG native = nativeMessage(message);
    // Key-down messages may cause character messages to be posted to the queue.
    TranslateMessage(&native);
}

intptr_t dispatchMessage(const Message& message)
{
    const MSG native = nativeMessage(message);
    // Goes through the class procedure, so through the trampoline, and returns the installed
    // procedure's result.
    return DispatchMessageA(&native);
}

intptr_t defaultWindowProcedure(const Message& message)
{
    // Uses nativeCode rather than kind, so messages grouped as Other keep their real meaning.
    return DefWindowProcA(nativeWindow(message.window), message.nativeCode, message.wParam, message.lParam);
}

void postQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

void showMessageBox(const char* text, const char* caption, MessageBoxIcon icon)
{
    // The text is written and flushed before the modal box blocks this thread.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    // Any icon other than Exclamation shows the information icon.
    const UINT iconStyle = icon == MessageBoxIcon::Exclamation ? MB_ICONEXCLAMATION : MB_ICONINFORMATION;
    // A null owner ties the box to no window.
    MessageBoxA(nullptr, text, caption, MB_OK | iconStyle);
}

}  // namespace qz5m::platform
