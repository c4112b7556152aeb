/*
 * Builds the report text: one line for each pattern that both the song and the report cover,
 * giving its rows, packed bytes and bytes above rows × channels, followed by one summary line of
 * total packed bytes and either the first instrument header's spare bytes or how far the layout
 * overran. Names are padded in terminal columns so the figures line up.
 */
#include "tools/songc/budget_report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "terminal.h"

namespace qz5m::songc {

namespace {

// Name columns are at least this wide, even when every name is shorter.
constexpr size_t defaultNameColumns = 24;

}  // namespace

std::string budgetReport(const SongSpec& song, const ImageReport& report)
{
    std::string text;
    char line[256];
    uint32_t total = 0;
    // A failed layout may have packed fewer patterns than the song has, so only the patterns both
    // cover are listed.
    const size_t patterns = std::min(report.patternPackedBytes.size(), song.patterns.size());
    // The names as a terminal shows them, in a column as wide as the longest.
    std::vector<std::string> names;
    size_t nameColumns = defaultNameColumns;
    for (size_t p = 0; p < patterns; ++p) {
        names.push_back(tools::printable(song.patterns[p].name));
        // Width is measured in terminal columns of the printable form, not in bytes, so the
        // padding below lines up.
        nameColumns = std::max(nameColumns, tools::textColumns(names.back()));
    }
    for (size_t p = 0; p < patterns; ++p) {
        const PatternSpec& pattern = song.patterns[p];
        // rows × channels, e.g. 64 rows × 8 channels gives 512, the amount the "beyond empty
        // cells" figure subtracts.
        const auto emptyCells = static_cast<uint32_t>(pattern.rows * song.channels);
        std::snprintf(line, sizeof line, "pattern %2zu ", p);
        text += line + names[p] + std::string(nameColumns - tools::textColumns(names[p]), ' ');
        std::snprintf(line, sizeof line, " %3d rows %6u bytes (%5u beyond empty cells)\n", pattern.rows,
                      report.patternPackedBytes[p], report.patternPackedBytes[p] - emptyCells);
        text += line;
        total += report.patternPackedBytes[p];
    }
    // A header at least the standard size means the layout fit; the extra is reported as spare.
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
