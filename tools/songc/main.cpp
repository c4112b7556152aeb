// songc: compiles a song source text into the song image, or lints it.
//
// Fails with one line on stderr and exit code 1 when the source is wrong or
// the image does not come out in the layout the source declares; 2 when the
// command line is wrong.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "input_file.h"
#include "output_file.h"
#include "module/xm_format.h"
#include "terminal.h"
#include "termination.h"
#include "tool_conventions.h"
#include "tools/songc/budget_report.h"
#include "tools/songc/lint.h"
#include "tools/songc/song_compile.h"

namespace {

using namespace qz5m;

constexpr const char* toolName = "songc";

// Filled in by the command line; main dereferences sourcePath without a check, relying on the true
// passed for the SOURCE operand, while outputPath stays empty unless OUTPUT was given.
struct SongcOptions {
    std::optional<std::string> sourcePath;
    std::optional<std::string> outputPath;
    bool report = false;
    bool lint = false;
    bool force = false;
};

// Each flag and operand is bound to a field of o by reference, so o must outlive the returned line
// and only gets its values when main calls handle().
tools::CommandLine songcCommandLine(SongcOptions& o)
{
    tools::CommandLine line(toolName, "[OPTIONS] SOURCE OUTPUT\n       songc --lint SOURCE",
                            "Compiles a song source text (assets/zerith.song) into the song image: an XM\n"
                            "file in the exact layout the source declares, its sample areas left as\n"
                            "zeros for the program to bake at start-up.\n");
    line.flag("report", 0, "print what each pattern costs of the image's budget (also when it is exceeded)",
              o.report)
        .flag("lint", 0,
              "compile SOURCE without writing it and print FILE:LINE: warning: for what compiles but sounds "
              "wrong (notes written over, glides that stop short, releases that outlast their rows, notes that "
              "make no sound, channels ringing into the repeat); exit status 1 when there is any",
              o.lint)
        .flag("force", 'f', "replace an existing OUTPUT that holds another song, is not an XM file or is read-only",
              o.force)
        .operand("SOURCE", "source file name", o.sourcePath, true)
        .takes(tools::filesEnding({"song"}))
        .operand("OUTPUT", "output file name (not with --lint)", o.outputPath, false)
        .takes(tools::filesEnding({"xm"}))
        .epilogue("The report goes to standard output, or to standard error when the image does.")
        .epilogue(tools::outputConventionsHelp("an XM file", "one that holds another song (by its name)"))
        .exitStatus("the source cannot be read, is wrong or does not come out in the layout it declares, or the "
                    "output cannot be written")
        .summary("compile a QZ5M song source into its XM song image, or lint it")
        .example("songc zerith.song zerith.xm", "the song image, its samples left for the program to bake")
        .example("songc --report zerith.song zerith.xm", "the same, with what each pattern costs of the budget")
        .example("songc --lint my.song", "warnings for what compiles but sounds wrong");
    return line;
}

// Passes the message through printable before it reaches stderr, and returns the failure status so
// that callers can write return fail(...).
int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", toolName, tools::printable(message).c_str());
    return tools::exitFailure;
}

// The whole source; false with a message naming the file.
bool readSource(const std::string& path, std::string& text, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!tools::readWholeInput(path, bytes, error))
        return false;
    // The bytes are copied one for one into chars; nothing here checks or decodes the text's
    // encoding.
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// What each pattern costs, and where the instruments start; after a layout
// failure, as far as the image got.
void printReport(std::FILE* to, const songc::CompiledSong& compiled)
{
    std::fputs(songc::budgetReport(compiled.song, compiled.report).c_str(), to);
}

}  // namespace

int main(int argc, char** argv)
{
    tools::handleTerminationSignals(tools::OnTermination::exitNow);
    SongcOptions options;
    tools::CommandLine line = songcCommandLine(options);
    // A value means the command line has already settled the exit status; no value means the
    // options are filled in and the run goes on.
    if (const std::optional<int> code = line.handle(argc, argv))
        return *code;
    const std::string& sourcePath = *options.sourcePath;
    // The two modes exclude each other: lint takes only SOURCE, compiling needs both operands, and
    // each mismatch is a usage error with exit status 2.
    if (options.lint && options.outputPath)
        return line.usageError("--lint writes no OUTPUT");
    if (!options.lint && !options.outputPath)
        return line.usageError("missing OUTPUT");
    // In lint mode this is "", which never equals "-", so lint reports always go to stdout.
    const std::string outputPath = options.outputPath.value_or("");
    if (!options.lint && tools::outputIsTerminal(outputPath))
        return line.usageError("will not write the image to a terminal; redirect it or give a file name");
    // With OUTPUT "-" the image goes to standard output, so the report moves to stderr to keep the
    // image bytes unmixed.
    std::FILE* reportTo = outputPath == "-" ? stderr : stdout;

    std::string text;
    std::string error;
    if (!readSource(sourcePath, text, error))
        return fail(error);
    // Checked before compiling, so an XM image given as SOURCE, for instance with the operands
    // swapped, gets this message instead of a parse error.
    if (text.starts_with(song::xm::identification))
        return fail("'" + sourcePath + "' is an XM file, not a song source");
    songc::CompiledSong compiled;
    if (!songc::compileSong(text, sourcePath, compiled, error)) {
        // Only a layout failure leaves compiled holding an image worth reporting on; for any other
        // failure the report is skipped.
        if (options.report && compiled.layoutFailed)
            printReport(reportTo, compiled);
        return fail(error);
    }
    if (options.lint) {
        const std::vector<songc::LintWarning> warnings = songc::lintSong(compiled.song);
        for (const songc::LintWarning& warning : warnings)
            std::printf("%s\n", tools::printable(sourcePath + ":" + std::to_string(warning.line) +
                                                 ": warning: " + warning.message)
                                    .c_str());
        // No image is written in lint mode, so the report always goes to stdout here.
        if (options.report)
            printReport(stdout, compiled);
        // The flush brings out a write error on stdout, such as a full disk or closed pipe, while
        // the exit status can still report it.
        if (std::fflush(stdout) != 0)
            return fail("cannot write the report");
        // Any warning at all makes the lint exit with status 1, so a build step can stop on it.
        return warnings.empty() ? tools::exitSuccess : tools::exitFailure;
    }

    // Compiled again after an edit, the same song replaces its image; any
    // other song stays unless forced.
    const tools::OutputRequest request{outputPath,           &tools::xmFileKind,           options.force, {sourcePath},
                                       tools::Replacing::sameName, compiled.image};
    if (!tools::writeOutput(request, compiled.image, error))
        return fail(error);
    // The report follows only a successful write, so a refused or failed write prints none.
    if (options.report) {
        printReport(reportTo, compiled);
        // Even with the image already written, a failed report write still turns into exit status
        // 1.
        if (std::fflush(reportTo) != 0)
            return fail("cannot write the report");
    }
    return tools::exitSuccess;
}
