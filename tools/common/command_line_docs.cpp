// The manual page and the bash completion of a tool, made from the table
// that prints its --help, so that neither can drift from the options the
// tool takes.
#include <algorithm>
#include <cctype>

#include "command_line.h"
#include "tool_conventions.h"

namespace qz5m::tools {

namespace {

// The pages of the whole system, for SEE ALSO.
constexpr const char* allPages[] = {"qz5m(1)",  "qz5m-render(1)",   "qz5m-play(1)",
                                    "songc(1)", "songc-measure(1)", "libqz5m(3)"};

// Text for a roff text line: backslashes kept, every dash the ASCII one
// (options, names and commands are copied from the page; a hyphen would not
// work), and nothing at a line's start that roff would take for a request.
std::string roff(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool atLineStart = i == 0 || text[i - 1] == '\n';
        if (atLineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '\n') {
            // A line break the text asks for; the next line starts anew.
            out += i + 1 < text.size() ? "\n.br\n" : "";
        } else {
            out += c;
        }
    }
    return out;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A description written with its own line breaks for the terminal, as
// paragraphs: a blank line separates them, single breaks are spaces.
std::string paragraphs(const std::string& text)
{
    std::string out;
    std::string current;
    std::size_t start = 0;
    auto flush = [&] {
        if (!current.empty())
            out += ".PP\n" + roff(current) + "\n";
        current.clear();
    };
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.empty())
            flush();
        else
            current += (current.empty() ? "" : " ") + line;
        start = end + 1;
    }
    flush();
    return out;
}

std::string kindNote(const ValueKind& kind)
{
    if (kind.type != ValueKind::Type::word)
        return {};
    std::string words;
    for (const std::string& word : kind.items)
        words += (words.empty() ? "" : ", ") + word;
    return " (one of: " + words + ")";
}

// A shell word in single quotes.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The completion of a value of this kind, as bash-completion's helpers give it.
std::string completeKind(const ValueKind& kind)
{
    switch (kind.type) {
    case ValueKind::Type::file: {
        if (kind.items.empty())
            return "_filedir";
        std::string extensions;
        for (const std::string& extension : kind.items)
            extensions += (extensions.empty() ? "" : "|") + extension;
        return kind.items.size() == 1 ? "_filedir " + quoted(extensions) : "_filedir " + quoted("@(" + extensions + ")");
    }
    case ValueKind::Type::directory:
        return "_filedir -d";
    case ValueKind::Type::word: {
        std::string words;
        for (const std::string& word : kind.items)
            words += (words.empty() ? "" : " ") + word;
        return "COMPREPLY=($(compgen -W " + quoted(words) + " -- \"$cur\"))";
    }
    case ValueKind::Type::text:
        break;
    }
    return ":";  // a value to type: nothing to offer
}

}  // namespace

std::string CommandLine::manualPage() const
{
    std::string page = ".\\\" Made from " + tool_ + "'s option table; do not edit.\n";
    page += ".TH " + upper(tool_) + " 1 \"\" \"QZ5M " + QZ5M_VERSION + "\" \"QZ5M Manual\"\n";
    page += ".SH NAME\n" + roff(tool_) + " \\- " + roff(summary_) + "\n";

    page += ".SH SYNOPSIS\n";
    std::size_t start = 0;
    bool first = true;
    while (start <= synopsis_.size()) {
        std::size_t end = synopsis_.find('\n', start);
        if (end == std::string::npos)
            end = synopsis_.size();
        std::string line = synopsis_.substr(start, end - start);
        start = end + 1;
        // Further lines repeat the tool's name after their indentation.
        const std::size_t text = line.find_first_not_of(' ');
        line = text == std::string::npos ? "" : line.substr(text);
        if (line.starts_with(tool_ + " "))
            line = line.substr(tool_.size() + 1);
        page += (first ? "" : ".br\n") + std::string(".B ") + roff(tool_) + "\n" + (line.empty() ? "" : roff(line) + "\n");
        first = false;
    }

    page += ".SH DESCRIPTION\n" + paragraphs(description_);
    if (ignoresArguments_)
        page += ".PP\nThe command line is not used: " + roff(tool_) + " takes no options and no operands.\n";

    if (!ignoresArguments_) {
        page += ".SH OPTIONS\n";
        for (const Option& option : options_) {
            std::string tag;
            if (option.shortName)
                tag += "\\fB\\-" + std::string(1, option.shortName) + "\\fR, ";
            tag += "\\fB\\-\\-" + roff(option.longName) + "\\fR";
            if (!option.valueName.empty())
                tag += " \\fI" + roff(option.valueName) + "\\fR";
            page += ".TP\n" + tag + "\n" + roff(option.help + kindNote(option.kind)) + "\n";
        }
        page += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nshow the usage and exit\n";
        page += ".TP\n\\fB\\-\\-version\\fR\nshow the version (" + roff(versionLine(tool_.c_str())) + ") and exit\n";
    }

    if (!paragraphs_.empty()) {
        page += ".SH NOTES\n";
        for (const std::string& paragraph : paragraphs_)
            page += ".PP\n" + roff(paragraph.ends_with('\n') ? paragraph.substr(0, paragraph.size() - 1) : paragraph) +
                    "\n";
    }

    if (!ignoresArguments_) {
        page += ".SH \"COMMAND LINE\"\n.PP\n" + roff(commandLineConventionsHelp()) + "\n";
        page += ".SH DIAGNOSTICS\n.PP\n" + roff(diagnosticsHelp(tool_)) + "\n";
        page += ".SH \"EXIT STATUS\"\n";
        page += ".TP\n.B " + std::to_string(exitSuccess) + "\nsuccess\n";
        if (!exitFailures_.empty())
            page += ".TP\n.B " + std::to_string(exitFailure) + "\n" + roff(exitFailures_) + "\n";
        page += ".TP\n.B " + std::to_string(exitUsage) +
                "\na usage error: the command line is wrong (one line on standard error, ending with a hint to "
                "\\-\\-help)\n";
        page += ".TP\n.B " + std::to_string(exitSignalBase) +
                " + N\nsignal N ended it (" + std::to_string(exitInterrupted) +
                " after Ctrl\\-C, 129 when its terminal closes, 143 after kill)\n";
        if (!exitMore_.empty())
            page += ".PP\n" + roff(exitMore_) + "\n";
    }

    if (!examples_.empty()) {
        page += ".SH EXAMPLES\n";
        for (const Example& example : examples_)
            page += ".TP\n.B " + roff(example.command) + "\n" + roff(example.what) + "\n";
    }

    std::string seeAlso;
    for (const char* other : allPages) {
        if (std::string_view(other) == tool_ + "(1)")
            continue;
        const std::string_view name(other);
        const std::size_t paren = name.find('(');
        seeAlso += std::string(seeAlso.empty() ? "" : ",\n") + ".BR " + roff(std::string(name.substr(0, paren))) +
                   " " + std::string(name.substr(paren));
    }
    page += ".SH \"SEE ALSO\"\n" + seeAlso + "\n";
    return page;
}

std::string CommandLine::bashCompletion() const
{
    std::string function = "_";
    for (char c : tool_)
        function += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';

    // The options by how their value completes (in the table's order), the
    // ones that take one word or several, and every spelling.
    std::vector<std::pair<std::string, std::string>> valueCases;  // completion, names
    std::string skipOne;
    std::string skipMore;
    std::string words;
    for (const Option& option : options_) {
        std::string names = "--" + option.longName;
        if (option.shortName)
            names = "-" + std::string(1, option.shortName) + "|" + names;
        words += (words.empty() ? "" : " ") + (option.shortName ? "-" + std::string(1, option.shortName) + " " : "") +
                 "--" + option.longName;
        if (option.valueName.empty())
            continue;
        const std::string completion = completeKind(option.kind);
        auto same = std::find_if(valueCases.begin(), valueCases.end(), [&](const auto& c) { return c.first == completion; });
        if (same == valueCases.end())
            valueCases.emplace_back(completion, names);
        else
            same->second += "|" + names;
        if (option.storeAll)
            skipMore += "            " + names + ") skip=" + std::to_string(option.count) + " ;;\n";
        else
            skipOne += (skipOne.empty() ? "" : "|") + names;
    }
    words += " -h --help --version";

    std::string script = "# bash completion for " + tool_ + ", made from its option table; do not edit.\n";
    script += function + "()\n{\n";
    script += "    local cur prev words cword split\n";
    script += "    _init_completion -s || return\n\n";

    // The value of an option, by the option before it (or before its '=').
    if (!valueCases.empty()) {
        script += "    case $prev in\n";
        for (const auto& [completion, names] : valueCases)
            script += "        " + names + ")\n            " + completion + "\n            return ;;\n";
        script += "    esac\n";
    }
    // A value after '=' of an option that takes none: nothing to offer.
    script += "    $split && return\n\n";

    // Which operand this word is: the words before it less the options and
    // their values; after "--" every word is one.
    script += "    local i operand=0 skip=0 ended=false\n";
    script += "    for ((i = 1; i < cword; i++)); do\n";
    script += "        if ((skip > 0)); then\n            ((skip--))\n        elif $ended; then\n            ((operand++))\n";
    script += "        else\n            case ${words[i]} in\n";
    script += "                --) ended=true ;;\n";
    if (!skipOne.empty())
        script += "                " + skipOne + ") skip=1 ;;\n";
    for (std::size_t at = 0; at < skipMore.size();) {  // indented one level deeper
        const std::size_t end = skipMore.find('\n', at);
        script += "    " + skipMore.substr(at, end + 1 - at);
        at = end + 1;
    }
    script += "                -?*) ;;\n";
    script += "                *) ((operand++)) ;;\n";
    script += "            esac\n        fi\n    done\n";
    // A later word of an option's several values: nothing to offer.
    script += "    ((skip > 0)) && return\n\n";

    script += "    if ! $ended && [[ $cur == -* ]]; then\n";
    script += "        COMPREPLY=($(compgen -W " + quoted(words) + " -- \"$cur\"))\n";
    script += "        return\n    fi\n";

    if (!operands_.empty()) {
        script += "\n    case $operand in\n";
        for (std::size_t k = 0; k < operands_.size(); ++k) {
            const bool last = k + 1 == operands_.size();
            const std::string label = last && operands_[k].list ? "*" : std::to_string(k);
            script += "        " + label + ") " + completeKind(operands_[k].kind) + " ;;\n";
        }
        script += "    esac\n";
    }
    script += "}\ncomplete -F " + function + " " + tool_ + "\n";
    return script;
}

}  // namespace qz5m::tools
