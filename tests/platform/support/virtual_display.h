// A private X server (Xvfb) on a display number of its own choosing, so that
// tests can run one each, side by side, and a client to look at it: find a
// window, read its pixels, ask it to close, type keys into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/support/child_process.h"

namespace qz5m::testing {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    // Starts the server and connects to it; false with the reason in error.
    bool start(std::string& error);
    // The same, and makes it the only display this process sees
    // (onlyDisplay below), for tests that open windows themselves.
    bool startForThisProcess(std::string& error);
    const std::string& name() const { return name_; }  // e.g. ":3"

    // The first viewable top-level window with this title, 0 when none
    // appears in time.
    unsigned long waitForWindow(const std::string& title, int timeoutMilliseconds);
    bool windowSize(unsigned long window, int& width, int& height);

    struct Image {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
        uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    // The window's contents; empty when it cannot be read.
    Image capture(unsigned long window);

    // What a window manager sends when the close box is clicked.
    void sendCloseRequest(unsigned long window);
    // Types keys (xdotool names) to the window that has the focus.
    bool typeKeys(const std::vector<std::string>& keys);

private:
    ChildProcess server_;
    std::string name_;
    void* display_ = nullptr;
};

// The environment of a program that must see only this X display (none when
// name is empty): no Wayland, and no video driver chosen by the caller.
std::vector<EnvironmentChange> onlyDisplay(const std::string& name);

// The same, with the program's sound written in real time to a raw file
// (SDL's disk driver) instead of a device.
std::vector<EnvironmentChange> onlyDisplayAndDiskAudio(const std::string& name, const std::string& audioFile);

}  // namespace qz5m::testing
