// songc: compiles a song source text into the song image.
//
//   songc SOURCE OUTPUT [--report]
//   songc --lint SOURCE
//
// Fails with one line on stderr and exit code 1 when the source is wrong or
// the image does not come out in the layout the source declares.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/songc/lint.h"
#include "tools/songc/song_parser.h"
#include "tools/songc/xm_image.h"

namespace {

int fail(const std::string& message) {
    std::cerr << "songc: " << message << "\n";
    return 1;
}

void printReport(const qz5m::songc::SongSpec& song, const qz5m::songc::ImageReport& report) {
    uint32_t total = 0;
    for (size_t p = 0; p < report.patternPackedBytes.size(); ++p) {
        const auto& pattern = song.patterns[p];
        uint32_t emptyCells = static_cast<uint32_t>(pattern.rows * song.channels);
        std::printf("pattern %2zu %-24s %3d rows %6u bytes (%5u beyond empty cells)\n", p, pattern.name.c_str(),
                    pattern.rows, report.patternPackedBytes[p], report.patternPackedBytes[p] - emptyCells);
        total += report.patternPackedBytes[p];
    }
    std::printf("patterns: %u packed bytes; instruments start at %u; instrument 1 header %u bytes (%u spare)\n",
                total, report.patternsEnd, report.firstInstrumentHeaderSize,
                report.firstInstrumentHeaderSize - qz5m::songc::xmInstrumentHeaderSize);
}

// Compiles the source without writing it, then prints one line per lint
// warning; 1 when there is any (or the source does not compile).
int lint(const std::string& sourcePath) {
    std::ifstream input(sourcePath, std::ios::binary);
    if (!input) return fail("cannot read " + sourcePath);
    std::stringstream text;
    text << input.rdbuf();
    std::vector<qz5m::songc::LintWarning> warnings;
    try {
        qz5m::songc::SongSpec song = qz5m::songc::parseSong(text.str());
        qz5m::songc::ImageReport report;
        qz5m::songc::writeXmImage(song, report);
        warnings = qz5m::songc::lintSong(song);
    } catch (const qz5m::songc::SourceError& error) {
        return fail(sourcePath + ":" + std::to_string(error.line()) + ": " + error.what());
    } catch (const qz5m::songc::LayoutError& error) {
        return fail(sourcePath + ": layout: " + error.what());
    }
    for (const auto& warning : warnings) {
        std::cout << sourcePath << ":" << warning.line << ": warning: " << warning.message << "\n";
    }
    return warnings.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--lint") return lint(argv[2]);
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--report")) {
        return fail("usage: songc SOURCE OUTPUT [--report] | songc --lint SOURCE");
    }
    std::string sourcePath = argv[1];
    std::string outputPath = argv[2];
    std::ifstream input(sourcePath, std::ios::binary);
    if (!input) return fail("cannot read " + sourcePath);
    std::stringstream text;
    text << input.rdbuf();

    qz5m::songc::SongSpec song;
    std::vector<uint8_t> image;
    qz5m::songc::ImageReport report;
    try {
        song = qz5m::songc::parseSong(text.str());
        image = qz5m::songc::writeXmImage(song, report);
    } catch (const qz5m::songc::SourceError& error) {
        return fail(sourcePath + ":" + std::to_string(error.line()) + ": " + error.what());
    } catch (const qz5m::songc::LayoutError& error) {
        return fail(sourcePath + ": layout: " + error.what());
    }

    std::string partial = outputPath + ".part";
    {
        std::ofstream output(partial, std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!output) return fail("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), outputPath.c_str()) != 0) return fail("cannot rename " + partial + " to " + outputPath);
    if (argc == 4) printReport(song, report);
    return 0;
}
