#include "progress.h"

#include <algorithm>

#include "tool_text.h"

namespace qz5m::render {

namespace {
constexpr int barWidth = 30;
}  // namespace

ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::string label, int64_t total)
    : stream_(stream), enabled_(enabled && stream != nullptr), label_(std::move(label)), total_(std::max<int64_t>(total, 1))
{
    update(0);
}

void ProgressBar::update(int64_t done)
{
    if (!enabled_)
        return;
    const int permille = static_cast<int>(std::clamp<int64_t>(done * 1000 / total_, 0, 1000));
    if (permille == lastPermille_)
        return;
    lastPermille_ = permille;
    const int filled = permille * barWidth / 1000;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(barWidth - filled), '.');
    std::fprintf(stream_, "\r%s [%s] %3d%%  %s of %s", label_.c_str(), bar.c_str(), permille / 10,
                 tools::formatClock(done).c_str(), tools::formatClock(total_).c_str());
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
}

}  // namespace qz5m::render
