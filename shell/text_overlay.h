// The text overlay: an outline font in 256 display lists and a printer that
// lays lines out from the top left, one per call.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/font.h"
#include "platform/window.h"

namespace qz5m::shell {

inline constexpr int fontListCount = 256;
inline constexpr int lineBufferSize = 256;

struct TextOverlay {
    uint32_t listBase = 0;
    platform::GlyphMetrics glyphMetrics[fontListCount]{};
    int32_t lineCounter = 0;
};

extern TextOverlay textOverlay;

// Needs the rendering context current and the window's device context.
void buildFont(platform::DeviceContext deviceContext);
void deleteFont();

// Formats into buffer (lineBufferSize bytes), cutting the text at
// lineBufferSize - 1 characters; returns its length, 0 on a format error.
int formatLine(char* buffer, const char* format, va_list arguments);

void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void resetLines();

}  // namespace qz5m::shell
