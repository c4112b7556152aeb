#include "shell/text_overlay.h"

#include <cstdio>

#include "platform/gl.h"

namespace qz5m::shell {

TextOverlay textOverlay;

namespace {

// The glyphs' font: Arial at a weight above bold, em height 22.
constexpr int32_t fontHeight = -22;
constexpr int32_t fontWeight = 1024;
constexpr const char* fontFace = "Arial";
// Code 255 keeps its list but no glyph is built into it.
constexpr uint32_t glyphCount = 255;
constexpr float chordDeviation = 0.0f;
constexpr float extrusionDepth = 0.001f;

// Line 0 has its baseline at y = 0.96 from the left edge; one em is 0.04.
constexpr float lineLeft = -1.0f;
constexpr float firstBaseline = 0.96f;
constexpr float lineHeight = 0.04f;
constexpr float glyphScale = 0.04f;

}  // namespace

void buildFont(platform::DeviceContext deviceContext)
{
    textOverlay.listBase = platform::gl::genLists(fontListCount);
    const platform::FontRequest request{
        fontHeight, 0, 0, 0, fontWeight, false, false, false, platform::charSetAnsi,
        platform::outputTrueTypePrecision, platform::clipDefaultPrecision, platform::qualityAntialiased,
        platform::familyDecorative | platform::pitchDefault, fontFace};
    platform::FontHandle font = platform::createFont(request);
    platform::selectFont(deviceContext, font);
    // A failure leaves the lists empty and the text invisible; nothing else.
    platform::buildOutlineGlyphs(deviceContext, 0, glyphCount, textOverlay.listBase, chordDeviation, extrusionDepth,
                                 platform::GlyphFormat::Polygons, textOverlay.glyphMetrics);
}

void deleteFont() { platform::gl::deleteLists(textOverlay.listBase, fontListCount); }

int formatLine(char* buffer, const char* format, va_list arguments)
{
    // Bounded: a longer text is cut, never written past the buffer.
    const int length = std::vsnprintf(buffer, lineBufferSize, format, arguments);
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return length < lineBufferSize ? length : lineBufferSize - 1;
}

void printLine(const char* format, ...)
{
    platform::gl::matrixMode(platform::gl::MatrixMode::ModelView);
    platform::gl::pushMatrix();
    platform::gl::loadIdentity();
    platform::gl::translate(lineLeft, firstBaseline - static_cast<float>(textOverlay.lineCounter) * lineHeight, 0.0f);
    platform::gl::scale(glyphScale, glyphScale, 1.0f);
    ++textOverlay.lineCounter;
    if (format == nullptr) {
        platform::gl::popMatrix();
        return;
    }

    char text[lineBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = formatLine(text, format, arguments);
    va_end(arguments);

    platform::gl::pushListAttributes();
    platform::gl::listBase(textOverlay.listBase);
    platform::gl::callListsBytes(length, reinterpret_cast<const uint8_t*>(text));
    platform::gl::popAttributes();
    platform::gl::popMatrix();
}

void resetLines() { textOverlay.lineCounter = 0; }

}  // namespace qz5m::shell
