// A progress bar on one line of a terminal, redrawn in place as the work
// advances and fitted to the terminal's width; silent when not enabled.
// A signal that ends the tool while it shows ends its line first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qz5m::render {

class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool enabled, std::string label, int64_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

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

// The bar's text for a terminal of columns columns: "LABEL [####....] 42%
// 0:12 of 0:30", the bar narrowed, then the label shortened, then the
// times and the bar dropped, so that it stays on one line.
std::string progressLine(const std::string& label, int permille, int64_t done, int64_t total, int columns);

}  // namespace qz5m::render
