// Outline fonts: fontconfig picks the face the way the system's font mapper
// would, FreeType reads its outlines, and each glyph becomes a display list
// holding a thin solid (glyph_solid.cpp) and a move of the pen by the glyph's
// advance. One em is one unit.
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/linux/glyph_solid.h"
#include "platform/linux/native_objects.h"

namespace qz5m::platform {

struct NativeFont {
    std::string file;
    int faceIndex;
    std::string family;
    uint32_t charSet;
    FT_Face face;  // opened on first use
};

namespace {

constexpr int normalWeight = 400;
constexpr int heaviestWeight = 1000;

// Codes 0x80 to 0x9F of the ANSI (Windows-1252) character set; the rest of
// its codes are the same as in Unicode. Undefined codes stay as they are.
constexpr uint16_t ansiHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t unicodeOf(uint32_t code, uint32_t charSet)
{
    if (charSet == charSetAnsi && code >= 0x80 && code <= 0x9F)
        return ansiHighControls[code - 0x80];
    return code;
}

// Fonts live as long as the process, as the fonts selected into device
// contexts do.
std::deque<NativeFont> fonts;

FT_Library freeType()
{
    static FT_Library library = [] {
        FT_Library created = nullptr;
        if (FT_Init_FreeType(&created) != 0)
            return static_cast<FT_Library>(nullptr);
        return created;
    }();
    return library;
}

bool openFace(NativeFont& font)
{
    if (font.face != nullptr)
        return true;
    FT_Library library = freeType();
    if (library == nullptr || FT_New_Face(library, font.file.c_str(), font.faceIndex, &font.face) != 0) {
        std::fprintf(stderr, "qz5m: cannot read the font file %s\n", font.file.c_str());
        font.face = nullptr;
        return false;
    }
    if ((font.face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || font.face->units_per_EM == 0) {
        FT_Done_Face(font.face);
        font.face = nullptr;
        return false;
    }
    return true;
}

std::string stringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

// Compiles one glyph list: the solid, then the advance.
void buildGlyphList(NativeFont& font, uint32_t code, uint32_t list, double deviation, double extrusion,
                    GlyphMetrics* metrics)
{
    FT_Face face = font.face;
    const double unitsPerEm = face->units_per_EM;
    // A code the face lacks takes its missing-glyph symbol (glyph 0).
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, unicodeOf(code, font.charSet));
    glNewList(list, GL_COMPILE);
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_SCALE) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        const GlyphContours contours = flattenOutline(face->glyph->outline, unitsPerEm, deviation * unitsPerEm);
        emitGlyphSolid(contours, extrusion);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        const float advance = static_cast<float>(m.horiAdvance / unitsPerEm);
        glTranslatef(advance, 0.0f, 0.0f);
        if (metrics != nullptr)
            *metrics = GlyphMetrics{static_cast<float>(m.width / unitsPerEm),
                                    static_cast<float>(m.height / unitsPerEm),
                                    static_cast<float>(m.horiBearingX / unitsPerEm),
                                    static_cast<float>(m.horiBearingY / unitsPerEm),
                                    advance,
                                    0.0f};
    } else if (metrics != nullptr) {
        *metrics = GlyphMetrics{};
    }
    glEndList();
}

}  // namespace

FontHandle createFont(const FontRequest& request)
{
    if (request.faceName == nullptr || !FcInit())
        return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    const int weight = request.weight <= 0 ? normalWeight : std::min(request.weight, heaviestWeight);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.faceName));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return nullptr;
    int faceIndex = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
    NativeFont font{stringOf(match, FC_FILE), faceIndex, stringOf(match, FC_FAMILY), request.charSet, nullptr};
    FcPatternDestroy(match);
    if (font.file.empty())
        return nullptr;
    return &fonts.emplace_back(std::move(font));
}

void selectFont(DeviceContext context, FontHandle font)
{
    if (context != nullptr)
        context->selectedFont = font;
}

int textFaceName(DeviceContext context, char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    buffer[0] = '\0';
    if (context == nullptr || context->selectedFont == nullptr)
        return 0;
    const std::string& family = context->selectedFont->family;
    const int length = std::min(static_cast<int>(family.size()), capacity - 1);
    std::memcpy(buffer, family.data(), static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

bool buildOutlineGlyphs(DeviceContext context, uint32_t first, uint32_t count, uint32_t listBase, float deviation,
                        float extrusion, GlyphFormat format, GlyphMetrics* metrics)
{
    // Only filled glyphs are built here; outlines as lines are never asked for.
    if (context == nullptr || context->selectedFont == nullptr || format != GlyphFormat::Polygons
        || !openFace(*context->selectedFont))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        buildGlyphList(*context->selectedFont, first + i, listBase + i, deviation, extrusion,
                       metrics != nullptr ? &metrics[i] : nullptr);
    return true;
}

}  // namespace qz5m::platform
