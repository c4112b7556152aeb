// What a tool needs to know of the terminal around it: whether a stream is
// one, how wide it is, binary standard streams, and lines that fit.
#pragma once

#include <cstdio>
#include <string>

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

}  // namespace qz5m::tools
