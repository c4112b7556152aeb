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

#include "tools/songc/budget_report.h"
#include "tools/songc/lint.h"
#include "tools/songc/song_compile.h"

namespace {

int fail(const std::string& message) {
    std::cerr << "songc: " << message << "\n";
    return 1;
}

// Compiles the source without writing it, then prints one line per lint
// warning; 1 when there is any (or the source does not compile).
int lint(const std::string& sourcePath) {
    std::ifstream input(sourcePath, std::ios::binary);
    if (!input) return fail("cannot read " + sourcePath);
    std::stringstream text;
    text << input.rdbuf();
    qz5m::songc::CompiledSong compiled;
    std::string error;
    if (!qz5m::songc::compileSong(text.str(), sourcePath, compiled, error)) return fail(error);
    const std::vector<qz5m::songc::LintWarning> warnings = qz5m::songc::lintSong(compiled.song);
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

    qz5m::songc::CompiledSong compiled;
    std::string error;
    if (!qz5m::songc::compileSong(text.str(), sourcePath, compiled, error)) return fail(error);
    const std::vector<uint8_t>& image = compiled.image;

    std::string partial = outputPath + ".part";
    {
        std::ofstream output(partial, std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!output) return fail("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), outputPath.c_str()) != 0) return fail("cannot rename " + partial + " to " + outputPath);
    if (argc == 4) std::fputs(qz5m::songc::budgetReport(compiled.song, compiled.report).c_str(), stdout);
    return 0;
}
