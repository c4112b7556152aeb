#include "progress.h"

#include <algorithm>

#include "terminal.h"
#include "termination.h"
#include "tool_text.h"

namespace qz5m::render {

namespace {

constexpr int widestBar = 30;
constexpr int narrowestBar = 10;
constexpr std::size_t shortestLabel = 8;

}  // namespace

std::string progressLine(const std::string& label, int permille, int64_t done, int64_t total, int columns)
{
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 1));
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", permille / 10);
    const std::string times = "  " + tools::formatClock(done) + " of " + tools::formatClock(total);
    const auto bar = [&](int width) {
        const int filled = permille * width / 1000;
        return " [" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
    };
    // The bar as wide as fits beside the whole label, down to its narrowest.
    const std::size_t fixed = label.size() + 4 + 4 + times.size();  // brackets and spaces, percentage
    int width = widestBar;
    while (width > narrowestBar && fixed + static_cast<std::size_t>(width) > room)
        --width;
    std::string tail = bar(width) + percent + times;
    if (label.size() + tail.size() <= room)
        return label + tail;
    // Then the label shortened from its start, where a path says least,
    // while enough of it is left to recognise; then the bar alone.
    if (tail.size() + 3 + shortestLabel <= room)
        return "..." + label.substr(label.size() - (room - tail.size() - 3)) + tail;
    return tools::fitToWidth(tail.substr(1), columns);
}

ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::string label, int64_t total)
    : stream_(stream), enabled_(enabled && stream != nullptr), label_(std::move(label)), total_(std::max<int64_t>(total, 1))
{
    if (enabled_)
        tools::setOpenTerminalLine(tools::streamDescriptor(stream_));
    update(0);
}

ProgressBar::~ProgressBar()
{
    if (enabled_)
        tools::setOpenTerminalLine(-1);
}

void ProgressBar::update(int64_t done)
{
    if (!enabled_)
        return;
    const int permille = static_cast<int>(std::clamp<int64_t>(done * 1000 / total_, 0, 1000));
    if (permille == lastPermille_)
        return;
    lastPermille_ = permille;
    const std::string line = progressLine(label_, permille, done, total_, tools::terminalColumns(stream_));
    std::fprintf(stream_, "\r%s\033[K", line.c_str());
    std::fflush(stream_);
}

void ProgressBar::finish(const std::string& closingLine)
{
    if (!enabled_)
        return;
    // Clear the bar's line, then say how it ended.
    std::fprintf(stream_, "\r\033[K");
    if (!closingLine.empty())
        std::fprintf(stream_, "%s\n", closingLine.c_str());
    std::fflush(stream_);
    tools::setOpenTerminalLine(-1);
    enabled_ = false;
}

}  // namespace qz5m::render
