// The source text as numbered lines of tokens, and the error that names the
// line at fault.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace qz5m::songc {

struct SourceLine {
    int number;                       // 1-based line number in the file
    std::vector<std::string> tokens;  // quoted text is one token, without quotes
};

class SourceError : public std::runtime_error {
public:
    SourceError(int line, const std::string& message)
        : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// Splits the text into lines of tokens; '#' at the start of a token begins
// a comment (inside one it is a sharp), blank lines are dropped, and a
// byte-order mark at the very start is skipped.
std::vector<SourceLine> splitSourceLines(const std::string& text);

// Whether a word starts a song-level line (a setting or a block): inside
// a block it means the block's 'end' is missing.
bool isTopLevelDirective(const std::string& word);

// A whole non-negative decimal number within [low, high], or a SourceError.
long parseNumber(const SourceLine& line, const std::string& token, long low, long high, const char* what);

}  // namespace qz5m::songc
