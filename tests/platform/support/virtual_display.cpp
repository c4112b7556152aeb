/*
 * Runs a private Xvfb server as a child process and keeps a connection to it. Through that
 * connection, tests look up windows by title, read a window's size and pixels, and send a close
 * request; keys are typed through xdotool. start must succeed before any other method is called,
 * because they all use the connection or the display name that start records. startForThisProcess
 * also points this process's own environment at that server alone. The destructor closes the
 * connection before it kills the server.
 */
#include "tests/platform/support/virtual_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qz5m::testing {

namespace {

// How long the server gets to report its display number.
constexpr int serverStartTimeoutMilliseconds = 10000;
// How long one xdotool run may take.
constexpr int keyTimeoutMilliseconds = 5000;
constexpr auto pollInterval = std::chrono::milliseconds(20);

Display* xDisplay(void* display) { return static_cast<Display*>(display); }

// A window that vanishes while being looked at is not a test failure.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// Searches depth first below parent for a viewable window whose name equals title; children are
// taken in the order XQueryTree lists them, each one's subtree before its later siblings, and the
// first match wins; 0 means none.
unsigned long findWindow(Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query, such as one on a window destroyed meanwhile, ends this branch with nothing
    // found.
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0)
        return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            // IsViewable needs the window and all of its ancestors to be mapped, so a named window
            // that is still hidden keeps the caller waiting.
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        if (found == 0)
            found = findWindow(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

}  // namespace

VirtualDisplay::~VirtualDisplay()
{
    if (display_ != nullptr)
        XCloseDisplay(xDisplay(display_));
    server_.kill();
}

bool VirtualDisplay::start(std::string& error)
{
    int numberPipe[2];
    if (::pipe(numberPipe) != 0) {
        error = "pipe failed";
        return false;
    }
    // -displayfd: the server takes the first free display number and
    // writes it to the pipe once it accepts connections.
    const bool started = server_.start({"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0",
                                        "800x600x24", "-nolisten", "tcp", "-noreset"},
                                       {}, error);
    ::close(numberPipe[1]);
    if (!started) {
        ::close(numberPipe[0]);
        return false;
    }
    // The parent's copy of the write end is already closed, so a server that dies before writing
    // makes read return 0 and ends the loop early instead of waiting out the deadline.
    std::string number;
    pollfd readable{numberPipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(serverStartTimeoutMilliseconds);
    // Reads one byte at a time until a newline, with each poll limited to the time left; a server
    // that takes display 1 writes "1\n", and name_ becomes ":1".
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c = 0;
        if (::read(numberPipe[0], &c, 1) != 1)
            break;
        number += c;
    }
    ::close(numberPipe[0]);
    if (number.empty() || number.back() != '\n') {
        error = "Xvfb did not start: " + server_.errorOutput();
        return false;
    }
    number.pop_back();
    name_ = ":" + number;
    // Xlib's error handler serves the whole process, so errors on other connections, such as a
    // test's own, are ignored too; this is set before the connection is opened.
    XSetErrorHandler(ignoreXErrors);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        error = "cannot connect to " + name_;
        return false;
    }
    return true;
}

unsigned long VirtualDisplay::waitForWindow(const std::string& title, int timeoutMilliseconds)
{
    Display* display = xDisplay(display_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polls the whole tree from the root until the window shows up or the deadline passes; 0
        // means it never did.
        if (const unsigned long window = findWindow(display, DefaultRootWindow(display), title); window != 0)
            return window;
        std::this_thread::sleep_for(pollInterval);
    }
    return 0;
}

bool VirtualDisplay::windowSize(unsigned long window, int& width, int& height)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(xDisplay(display_), window, &attributes) == 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

VirtualDisplay::Image VirtualDisplay::capture(unsigned long window)
{
    Image image;
    int width = 0, height = 0;
    if (!windowSize(window, width, height))
        return image;
    // All planes are read in ZPixmap form, and each pixel keeps only its low 24 bits, stored row
    // by row so that pixels[y * width + x] is the pixel at (x, y).
    XImage* pixels = XGetImage(xDisplay(display_), window, 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(XGetPixel(pixels, x, y)) & 0xFFFFFF;
    XDestroyImage(pixels);
    return image;
}

void VirtualDisplay::sendCloseRequest(unsigned long window)
{
    Display* display = xDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The WM_PROTOCOLS message carrying WM_DELETE_WINDOW asks the window to close. With an empty
    // event mask, XSendEvent delivers it to the client that created the window, and XFlush sends
    // it right away.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool VirtualDisplay::typeKeys(const std::vector<std::string>& keys)
{
    // Each entry is one key name that xdotool presses and releases in turn.
    std::vector<std::string> arguments{"xdotool", "key"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    // DISPLAY is set only in the child, so xdotool types on this server whatever the parent's
    // environment holds.
    return runToEnd(arguments, {{"DISPLAY", name_}}, keyTimeoutMilliseconds);
}

bool VirtualDisplay::startForThisProcess(std::string& error)
{
    if (!start(error))
        return false;
    // After this call, windows this process opens go to the private server.
    applyEnvironment(onlyDisplay(name_));
    return true;
}

std::vector<EnvironmentChange> onlyDisplay(const std::string& name)
{
    // DISPLAY is set to name, or removed when name is empty; WAYLAND_DISPLAY and SDL_VIDEODRIVER
    // are removed so the surrounding environment cannot steer a program to another display or
    // video driver.
    return {{"DISPLAY", name, name.empty()}, {"WAYLAND_DISPLAY", "", true}, {"SDL_VIDEODRIVER", "", true}};
}

std::vector<EnvironmentChange> onlyDisplayAndDiskAudio(const std::string& name, const std::string& audioFile)
{
    std::vector<EnvironmentChange> environment = onlyDisplay(name);
    // SDL's disk audio driver writes its output to the file named by SDL_DISKAUDIOFILE.
    environment.push_back({"SDL_AUDIODRIVER", "disk"});
    environment.push_back({"SDL_DISKAUDIOFILE", audioFile});
    return environment;
}

}  // namespace qz5m::testing
