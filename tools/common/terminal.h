// What a tool needs to know of the terminal around it: whether a stream is
// one, how wide it is, binary standard streams, lines that fit, and text
// from an input made safe to show.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qz5m::tools {

bool isTerminal(std::FILE* stream);

// The stream's file descriptor.
int streamDescriptor(std::FILE* stream);

// The width of the terminal a stream shows on, in columns: asked of the
// terminal each time (it may have been resized), else COLUMNS, else 80.
int terminalColumns(std::FILE* stream);

// Standard output carries bytes as they are (a no-op on POSIX systems).
void useBinaryMode(std::FILE* stream);

// The text cut to fewer than columns characters, so that a line redrawn
// in place never wraps (the last column would move the cursor on some
// terminals).
std::string fitToWidth(const std::string& text, int columns);

// Text quoted from an input (a song's name, a line of a source) as it may
// go to a terminal: printable ASCII and well-formed UTF-8 characters stay,
// every other byte (control bytes, which could move the cursor or retitle
// the window, and bytes of no character) shows as '?', except the control
// bytes in keep ("\n" for a report of several lines).
std::string printable(std::string_view text, std::string_view keep = {});

// The columns a printable text takes: one per character.
std::size_t textColumns(std::string_view text);

}  // namespace qz5m::tools
