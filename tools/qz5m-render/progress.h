// A progress bar on one line of a terminal, redrawn in place as the work
// advances; silent when not enabled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qz5m::render {

class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool enabled, std::string label, int64_t total);

    // Redraws when the shown figure changes.
    void update(int64_t done);
    // Replaces the bar with a closing line (nothing when empty).
    void finish(const std::string& closingLine);

private:
    std::FILE* stream_;
    bool enabled_;
    std::string label_;
    int64_t total_;
    int lastPermille_ = -1;
};

}  // namespace qz5m::render
