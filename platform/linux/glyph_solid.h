// A glyph outline made into a thin solid of OpenGL polygons: the filled face
// at z = 0 facing +z, the same face at z = -depth facing -z, and walls
// between the two along every contour.
#pragma once

#include <array>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace qz5m::platform {

using GlyphPoint = std::array<double, 3>;

struct GlyphContours {
    std::vector<std::vector<GlyphPoint>> contours;  // closed, the first point not repeated
    bool fillsRight;  // the filled side as a contour is walked: right for TrueType outlines
};

// Flattens the outline's curves into straight chords that stay within
// tolerance of the curve (both in the outline's units), and scales the
// points by 1 / unitsPerEm.
GlyphContours flattenOutline(const FT_Outline& outline, double unitsPerEm, double tolerance);

// Issues the solid's polygons (into the display list being compiled).
// Returns false when the tessellator refused the contours.
bool emitGlyphSolid(const GlyphContours& glyph, double depth);

}  // namespace qz5m::platform
