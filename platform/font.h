// Outline glyphs: a TrueType face turned into polygon display lists, one list
// per character code, each ending with a move of the pen by the advance.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace qz5m::platform {

using FontHandle = struct NativeFont*;

// A logical font, as the system's font mapper takes it. A negative height is
// matched against the em height.
struct FontRequest {
    int32_t height;
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    bool italic;
    bool underline;
    bool strikeOut;
    uint32_t charSet;
    uint32_t outputPrecision;
    uint32_t clipPrecision;
    uint32_t quality;
    uint32_t pitchAndFamily;
    const char* faceName;
};

inline constexpr uint32_t charSetAnsi = 0;
inline constexpr uint32_t outputTrueTypePrecision = 4;
inline constexpr uint32_t clipDefaultPrecision = 0;
inline constexpr uint32_t qualityAntialiased = 4;
inline constexpr uint32_t pitchDefault = 0;
inline constexpr uint32_t familyDecorative = 0x50;

// Null on failure. The font stays alive for the rest of the process.
FontHandle createFont(const FontRequest& request);
void selectFont(DeviceContext context, FontHandle font);

// The family name of the face that the font selected into the context was
// matched to, into buffer (always terminated); its length, 0 when none.
int textFaceName(DeviceContext context, char* buffer, int capacity);

struct GlyphMetrics {
    float blackBoxX, blackBoxY;
    float glyphOriginX, glyphOriginY;
    float cellIncX, cellIncY;
};

enum class GlyphFormat { Lines, Polygons };

// Builds lists listBase .. listBase + count - 1 for codes first .. first +
// count - 1 from the font selected into the context, one em = 1.0 unit;
// chord deviation and extrusion depth in ems. metrics gets count entries.
bool buildOutlineGlyphs(DeviceContext context, uint32_t first, uint32_t count, uint32_t listBase,
                        float deviation, float extrusion, GlyphFormat format, GlyphMetrics* metrics);

}  // namespace qz5m::platform
