// The program's window on a desktop (a private X server) leaves the screen
// saver and compositing to the system: a window that runs for days must not
// keep the screen from blanking or locking, nor ask the compositor to step
// aside as a full-screen game would.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/window.h"
#include "tests/platform/support/virtual_display.h"

namespace qz5m::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* windowTitle = "desktop test";
constexpr int windowTimeoutMilliseconds = 10000;
// The server's idle time before the saver starts, set low for the test, and
// how long it gets to start.
constexpr int saverTimeoutSeconds = 1;
constexpr auto saverDeadline = std::chrono::seconds(8);

intptr_t ignoreMessages(const Message&) { return 0; }

// Takes every message off the window's queue, as the program's loop does.
void pumpMessages()
{
    Message message{};
    while (peekMessage(message)) {
        translateMessage(message);
        dispatchMessage(message);
    }
}

// One display and one window for the whole suite: the window system starts
// once per process.
class DesktopWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        display = new testing::VirtualDisplay;
        std::string error;
        if (!display->startForThisProcess(error)) {
            failure = error;
            return;
        }
        // What the window does by itself, not what a user asked for.
        unsetenv("SDL_VIDEO_ALLOW_SCREENSAVER");
        unsetenv("SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR");
        observer = XOpenDisplay(display->name().c_str());
        failure = observer != nullptr ? openWindow() : "cannot connect to the display";
    }

    static void TearDownTestSuite()
    {
        if (window != nullptr)
            destroyWindow(window);
        unregisterWindowClass("DesktopTest");
        if (observer != nullptr)
            XCloseDisplay(observer);
        delete display;
    }

    void SetUp() override { ASSERT_TRUE(failure.empty()) << failure; }

    // The window as the program makes it: created, given its OpenGL pixel
    // format (which makes it anew), shown.
    static std::string openWindow()
    {
        if (!registerWindowClass("DesktopTest", ignoreMessages)
            || (window = createWindow("DesktopTest", windowTitle, 64, 64)) == nullptr)
            return "no window";
        DeviceContext context = acquireDeviceContext(window);
        PixelFormatRequest request{};
        request.flags = pixelDrawToWindow | pixelSupportOpenGl | pixelDoubleBuffer;
        request.colourBits = 32;
        request.depthBits = 16;
        request.stencilBits = 16;
        const int format = context != nullptr ? choosePixelFormat(context, request) : 0;
        if (format == 0 || !setPixelFormat(context, format, request))
            return "no OpenGL pixel format";
        releaseDeviceContext(window, context);
        showWindow(window);
        pumpMessages();
        nativeWindow = display->waitForWindow(windowTitle, windowTimeoutMilliseconds);
        return nativeWindow != 0 ? "" : "the window never showed";
    }

    static inline testing::VirtualDisplay* display = nullptr;
    static inline Display* observer = nullptr;
    static inline WindowHandle window = nullptr;
    static inline unsigned long nativeWindow = 0;
    static inline std::string failure;
};

TEST_F(DesktopWindow, DoesNotAskTheCompositorToBypassIt)
{
    const Atom bypass = XInternAtom(observer, "_NET_WM_BYPASS_COMPOSITOR", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    ASSERT_EQ(XGetWindowProperty(observer, nativeWindow, bypass, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                 &after, &value),
              Success);
    // Absent, or 0 (no preference): either leaves compositing to the system.
    const long asked = items == 1 && format == 32 ? *reinterpret_cast<long*>(value) : 0;
    if (value != nullptr)
        XFree(value);
    EXPECT_EQ(asked, 0) << "the window asks to bypass the compositor";
}

TEST_F(DesktopWindow, LetsTheScreenSaverStart)
{
    int eventBase = 0;
    int errorBase = 0;
    ASSERT_TRUE(XScreenSaverQueryExtension(observer, &eventBase, &errorBase)) << "the server has no screen saver";
    XSetScreenSaver(observer, saverTimeoutSeconds, 0, DontPreferBlanking, AllowExposures);
    XResetScreenSaver(observer);
    XSync(observer, False);

    // No input comes, and the window's messages are taken as the program
    // takes them: after its idle time the server starts the saver.
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    ASSERT_NE(info, nullptr);
    int state = ScreenSaverOff;
    const Clock::time_point deadline = Clock::now() + saverDeadline;
    while (Clock::now() < deadline) {
        pumpMessages();
        XScreenSaverQueryInfo(observer, DefaultRootWindow(observer), info);
        state = info->state;
        if (state == ScreenSaverOn)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XFree(info);
    EXPECT_EQ(state, ScreenSaverOn) << "the screen saver never started while the window was open";
}

}  // namespace
}  // namespace qz5m::platform
