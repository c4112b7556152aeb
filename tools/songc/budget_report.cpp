#include "tools/songc/budget_report.h"

#include <cstdio>

namespace qz5m::songc {

std::string budgetReport(const SongSpec& song, const ImageReport& report)
{
    std::string text;
    char line[256];
    uint32_t total = 0;
    for (size_t p = 0; p < report.patternPackedBytes.size() && p < song.patterns.size(); ++p) {
        const PatternSpec& pattern = song.patterns[p];
        const auto emptyCells = static_cast<uint32_t>(pattern.rows * song.channels);
        std::snprintf(line, sizeof line, "pattern %2zu %-24s %3d rows %6u bytes (%5u beyond empty cells)\n", p,
                      pattern.name.c_str(), pattern.rows, report.patternPackedBytes[p],
                      report.patternPackedBytes[p] - emptyCells);
        text += line;
        total += report.patternPackedBytes[p];
    }
    if (report.firstInstrumentHeaderSize >= xmInstrumentHeaderSize) {
        std::snprintf(line, sizeof line,
                      "patterns: %u packed bytes; instruments start at %u; instrument 1 header %u bytes (%u spare)\n",
                      total, report.patternsEnd, report.firstInstrumentHeaderSize,
                      report.firstInstrumentHeaderSize - xmInstrumentHeaderSize);
        text += line;
    } else if (report.patternsEnd > 0 && !song.instruments.empty()) {
        // A layout that failed: how far over the budget the patterns went.
        const uint32_t needed = report.patternsEnd + xmInstrumentHeaderSize + xmSampleHeaderSize;
        const uint32_t dataOffset = song.instruments.front().dataOffset;
        std::snprintf(line, sizeof line, "patterns: %u packed bytes; instruments start at %u; %u bytes over the budget\n",
                      total, report.patternsEnd, needed > dataOffset ? needed - dataOffset : 0);
        text += line;
    }
    return text;
}

}  // namespace qz5m::songc
