// Outline glyphs from a TrueType font through GDI and WGL.
#include "platform/font.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace qz5m::platform {

namespace {

// DeviceContext is an opaque handle that holds an HDC in this backend.
HDC nativeContext(DeviceContext context) { return reinterpret_cast<HDC>(context); }

// These asserts make the portable constants equal to the GDI values, so createFont can pass
// FontRequest fields straight to CreateFontA without translating them.
static_assert(charSetAnsi == ANSI_CHARSET && outputTrueTypePrecision == OUT_TT_PRECIS &&
              clipDefaultPrecision == CLIP_DEFAULT_PRECIS && qualityAntialiased == ANTIALIASED_QUALITY &&
              pitchDefault == DEFAULT_PITCH && familyDecorative == FF_DECORATIVE);

// Copies the fields positionally: black-box width and height, glyph origin x and y, then the cell
// increments. This relies on GlyphMetrics declaring its fields in this order.
GlyphMetrics portableMetrics(const GLYPHMETRICSFLOAT& native)
{
    return GlyphMetrics{native.gmfBlackBoxX,         native.gmfBlackBoxY, native.gmfptGlyphOrigin.x,
                        native.gmfptGlyphOrigin.y,   native.gmfCellIncX,  native.gmfCellIncY};
}

}  // namespace

FontHandle createFont(const FontRequest& request)
{
    // Every request field goes through unchanged, in CreateFontA's parameter order; a failed
    // creation yields a null handle.
    HFONT font = CreateFontA(request.height, request.width, request.escapement, request.orientation,
                             request.weight, request.italic, request.underline, request.strikeOut,
                             request.charSet, request.outputPrecision, request.clipPrecision, request.quality,
                             request.pitchAndFamily, request.faceName);
    return reinterpret_cast<FontHandle>(font);
}

void selectFont(DeviceContext context, FontHandle font)
{
    // The object SelectObject returns, which was previously selected in the context, is discarded.
    SelectObject(nativeContext(context), reinterpret_cast<HFONT>(font));
}

// Copies the face name of the font selected in the context and returns its length. It returns 0,
// with an empty string where a buffer exists, on any failure.
int textFaceName(DeviceContext context, char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    // The buffer starts empty, so a failing call below still leaves a valid string.
    buffer[0] = '\0';
    if (GetTextFaceA(nativeContext(context), capacity, buffer) <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Forces termination in the last slot, so the returned strlen is at most capacity - 1.
    buffer[capacity - 1] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

bool buildOutlineGlyphs(DeviceContext context, uint32_t first, uint32_t count, uint32_t listBase,
                        float deviation, float extrusion, GlyphFormat format, GlyphMetrics* metrics)
{
    // The system fills its own records; they are copied out afterwards.
    std::vector<GLYPHMETRICSFLOAT> nativeMetrics(metrics != nullptr ? count : 0);
    // Any format other than Polygons builds line outlines.
    const int nativeFormat = format == GlyphFormat::Polygons ? WGL_FONT_POLYGONS : WGL_FONT_LINES;
    const BOOL built = wglUseFontOutlinesA(nativeContext(context), first, count, listBase, deviation, extrusion,
                                           nativeFormat, metrics != nullptr ? nativeMetrics.data() : nullptr);
    // When metrics is null the vector is empty and nothing is copied; otherwise metrics must have
    // room for count entries. Metrics are copied even if the build failed.
    for (size_t i = 0; i < nativeMetrics.size(); ++i) {
        metrics[i] = portableMetrics(nativeMetrics[i]);
    }
    return built != 0;
}

}  // namespace qz5m::platform
