// What the tests of the manual pages and the bash completion share: a
// completion script asked as bash asks it (with Debian's bash-completion
// loaded), and a manual page laid out by groff.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tool_files.h"
#include "tool_process.h"

namespace qz5m::tools::testing {

inline const char* bashCompletionLibrary = "/usr/share/bash-completion/bash_completion";

inline bool canComplete()
{
    return std::filesystem::exists("/bin/bash") && std::filesystem::exists(bashCompletionLibrary);
}

inline bool canLayOutManuals() { return std::filesystem::exists("/usr/bin/groff"); }

// The words bash offers (sorted) for the command line typed so far, in
// directory: line is split at spaces as typed, and a word "--name=value" in
// three as readline splits it, before the script's function is called as
// complete -F calls it. Nothing when the script fails.
inline std::optional<std::vector<std::string>> completionsFor(const std::string& script, const std::string& line,
                                                               const std::filesystem::path& directory)
{
    // The script lives elsewhere: the directory's names are what is offered.
    const ScratchDirectory scripts;
    const std::filesystem::path harness = scripts.path() / "completion.bash";
    if (!writeBytes(harness, std::vector<uint8_t>(script.begin(), script.end()))) {
        return std::nullopt;
    }
    const std::string driver = std::string("source ") + bashCompletionLibrary +
                               " || exit 9\n"
                               "source \"$2\" || exit 8\n"
                               "line=$1\n"
                               "COMP_LINE=$line; COMP_POINT=${#line}\n"
                               "read -ra typed <<<\"$line\"\n"
                               "[[ $line == *' ' ]] && typed+=('')\n"
                               "COMP_WORDS=()\n"
                               "for w in \"${typed[@]}\"; do\n"
                               "  if [[ $w == --*=* ]]; then COMP_WORDS+=(\"${w%%=*}\" = \"${w#*=}\");\n"
                               "  else COMP_WORDS+=(\"$w\"); fi\n"
                               "done\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "registered=$(complete -p \"${COMP_WORDS[0]}\") || exit 7\n"
                               "function=${registered#*-F }; function=${function%% *}\n"
                               "\"$function\" \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" "
                               "\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const ToolRun run = runTool({"/bin/bash", "-c", driver, "complete", line, harness.string()}, directory.string(), 30000);
    if (run.exitCode != 0) {
        return std::nullopt;
    }
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < run.out.size()) {
        const std::size_t end = run.out.find('\n', start);
        const std::string word = run.out.substr(start, end - start);
        if (!word.empty()) {
            words.push_back(word);
        }
        start = end == std::string::npos ? run.out.size() : end + 1;
    }
    std::sort(words.begin(), words.end());
    return words;
}

// A manual page as groff lays it out in plain ASCII (no bold or underline),
// with every warning on (-ww): its text, and what groff said.
inline ToolRun layOutManual(const std::filesystem::path& page, const std::filesystem::path& directory)
{
    return runTool({"/usr/bin/groff", "-man", "-Tascii", "-ww", "-P-cbou", page.string()}, directory.string(), 30000);
}

}  // namespace qz5m::tools::testing
