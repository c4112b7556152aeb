#include "render_options.h"

#include <string_view>

namespace qz5m::render {
namespace {

constexpr std::string_view dumpSamplesOption = "--dump-samples";

ParsedOptions failure(std::string message)
{
    ParsedOptions parsed;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

ParsedOptions parseOptions(std::span<const char* const> arguments)
{
    ParsedOptions parsed;
    for (const char* argument : arguments) {
        const std::string_view a = argument;
        if (a == "--help" || a == "-h") {
            parsed.options.help = true;
            return parsed;
        }
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        if (a == dumpSamplesOption || a.starts_with(std::string(dumpSamplesOption) + "=")) {
            std::string_view value;
            if (a.size() > dumpSamplesOption.size()) {
                value = a.substr(dumpSamplesOption.size() + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return failure("option '--dump-samples' needs a directory");
            }
            if (value.empty()) {
                return failure("option '--dump-samples' needs a directory");
            }
            parsed.options.dumpSamplesDirectory = std::string(value);
        } else if (a.starts_with("-")) {
            return failure("unknown option '" + std::string(a) + "'");
        } else {
            return failure("unexpected argument '" + std::string(a) + "'");
        }
    }
    if (!parsed.options.dumpSamplesDirectory) {
        return failure("nothing to do; give --dump-samples DIR");
    }
    return parsed;
}

std::string usageText()
{
    return "Usage: qz5m-render --dump-samples DIR\n"
           "       qz5m-render --help\n"
           "Renders what the QZ5M engine synthesizes, offline.\n"
           "\n"
           "  --dump-samples DIR  run the fifteen instrument programs in the order the\n"
           "                      engine runs them at start-up and write each result as\n"
           "                      DIR/instrument_NN.wav (NN = instrument 01..09, 11..16;\n"
           "                      44,100 Hz, 16-bit mono, the values before delta coding).\n"
           "                      DIR is created if missing. Prints one line per\n"
           "                      instrument: number, samples, peak and RMS.\n"
           "  -h, --help          show this help and exit\n"
           "\n"
           "Exit status: 0 on success, 1 if a file cannot be written, 2 on a usage error.\n";
}

}  // namespace qz5m::render
