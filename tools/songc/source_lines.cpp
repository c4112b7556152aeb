/*
 * Turns the raw text into numbered token lines and supplies two helpers the parsers share, one
 * that recognises song-level words and one that reads bounded decimal numbers. Line numbers count
 * every physical line, blank and comment lines included, so messages match the file.
 */
#include "tools/songc/source_lines.h"

#include <string_view>

namespace qz5m::songc {

std::vector<SourceLine> splitSourceLines(const std::string& text) {
    std::vector<SourceLine> lines;
    int number = 0;
    // An editor's UTF-8 byte-order mark says nothing about the song.
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    size_t start = std::string_view(text).starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    // The '<=' lets a last line without a newline be read; a trailing newline yields an empty
    // final line, which is dropped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++number;
        SourceLine line{number, {}};
        std::string token;
        // A quote opens a token even when nothing follows, so "" yields an empty token, and quoted
        // text keeps its spaces and '#'.
        bool quoted = false;
        bool inToken = false;
        for (size_t i = start; i < end; ++i) {
            char c = text[i];
            if (quoted) {
                if (c == '"') {
                    quoted = false;
                } else {
                    token += c;
                }
                continue;
            }
            if (c == '#' && !inToken) break;  // inside a token it is a sharp: C#4
            if (c == '"') {
                quoted = true;
                inToken = true;
                continue;
            }
            // '\r' counts as space, so CRLF files read the same as LF files.
            if (c == ' ' || c == '\t' || c == '\r') {
                if (inToken) line.tokens.push_back(token);
                token.clear();
                inToken = false;
                continue;
            }
            token += c;
            inToken = true;
        }
        // Quotes cannot span lines.
        if (quoted) throw SourceError(number, "unterminated quoted text");
        if (inToken) line.tokens.push_back(token);
        if (!line.tokens.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool isTopLevelDirective(const std::string& word) {
    static constexpr std::string_view directives[] = {"song",  "tracker", "channels", "speed",  "bpm",
                                                      "restart", "frequencies", "image", "unstored", "order",
                                                      "instrument", "track", "pattern"};
    for (std::string_view directive : directives)
        if (word == directive) return true;
    return false;
}

long parseNumber(const SourceLine& line, const std::string& token, long low, long high, const char* what) {
    bool negative = !token.empty() && token[0] == '-';
    size_t first = negative ? 1 : 0;
    // At most nine digits may follow an optional '-', so std::stol cannot overflow, and a lone '-'
    // or an empty token is refused. A negative value passes only where low allows it, as in 'tune
    // -12 0'.
    if (token.size() == first || token.size() - first > 9 ||
        token.find_first_not_of("0123456789", first) != std::string::npos) {
        throw SourceError(line.number, std::string("expected a number for ") + what + ", got '" + token + "'");
    }
    long value = std::stol(token);
    if (value < low || value > high) {
        throw SourceError(line.number, std::string(what) + " " + token + " is outside " + std::to_string(low) + ".." +
                                           std::to_string(high));
    }
    return value;
}

}  // namespace qz5m::songc
