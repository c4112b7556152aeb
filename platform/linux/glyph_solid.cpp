/*
 * Turns a FreeType outline into a thin OpenGL solid. FT_Outline_Decompose drives the four outline
 * callbacks, which share one Flattener through its user pointer: it collects contours of points
 * scaled to ems and keeps the pen in font units, so each curve starts from the last point.
 * tidyContours then trims the contours, and the outline's orientation sets fillsRight.
 * emitGlyphSolid tessellates the front face and a copy pushed back to -depth with GLU, then adds
 * quad walls. All of this is issued as immediate calls into whatever display list is being
 * compiled.
 */
#include "platform/linux/glyph_solid.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include FT_OUTLINE_H

namespace qz5m::platform {

namespace {

// Curves longer than this many chords are not worth finer steps.
constexpr int maxChordsPerCurve = 256;

// The pen stays in unscaled font units, so the curve maths and the tolerance share units; only the
// stored points are scaled.
struct Flattener {
    GlyphContours glyph;
    double scale;
    double tolerance;
    double penX = 0.0;
    double penY = 0.0;

    void addPoint(double x, double y)
    {
        // Relies on moveTo having already opened a contour.
        glyph.contours.back().push_back(GlyphPoint{x * scale, y * scale, 0.0});
        penX = x;
        penY = y;
    }

    // Chord count that keeps a curve whose second derivative is at most
    // bend within tolerance: the chord error is bend * h^2 / 8 for steps h.
    int chordsFor(double bend) const
    {
        // For example, bend 1000 with tolerance 5 gives ceil(sqrt(1000 / 40)) = 5 chords.
        // tolerance is never zero here, because flattenOutline replaces non-positive values.
        const double chords = std::ceil(std::sqrt(bend / (8.0 * tolerance)));
        return std::clamp(static_cast<int>(chords), 1, maxChordsPerCurve);
    }
};

Flattener& flattenerOf(void* user) { return *static_cast<Flattener*>(user); }

int moveTo(const FT_Vector* to, void* user)
{
    Flattener& f = flattenerOf(user);
    f.glyph.contours.emplace_back();
    f.addPoint(to->x, to->y);
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    flattenerOf(user).addPoint(to->x, to->y);
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    Flattener& f = flattenerOf(user);
    const double x0 = f.penX, y0 = f.penY;
    // A quadratic's second derivative is the constant 2(p0 - 2c + p2). From (0,0) via (50,100) to
    // (100,0), that is 2 * |(0,-200)| = 400.
    const double bend = 2.0 * std::hypot(x0 - 2.0 * control->x + to->x, y0 - 2.0 * control->y + to->y);
    const int chords = f.chordsFor(bend);
    // Starts at 1 because the start point is already in the contour as the pen.
    for (int i = 1; i <= chords; ++i) {
        const double t = static_cast<double>(i) / chords, u = 1.0 - t;
        f.addPoint(u * u * x0 + 2.0 * u * t * control->x + t * t * to->x,
                   u * u * y0 + 2.0 * u * t * control->y + t * t * to->y);
    }
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    Flattener& f = flattenerOf(user);
    const double x0 = f.penX, y0 = f.penY;
    // A cubic's second derivative blends its two second differences linearly, so its largest
    // length lies at an end: 6 times the larger difference.
    const double bend = 6.0 * std::max(std::hypot(x0 - 2.0 * control1->x + control2->x,
                                                  y0 - 2.0 * control1->y + control2->y),
                                       std::hypot(control1->x - 2.0 * control2->x + to->x,
                                                  control1->y - 2.0 * control2->y + to->y));
    const int chords = f.chordsFor(bend);
    for (int i = 1; i <= chords; ++i) {
        const double t = static_cast<double>(i) / chords, u = 1.0 - t;
        f.addPoint(u * u * u * x0 + 3.0 * u * u * t * control1->x + 3.0 * u * t * t * control2->x + t * t * t * to->x,
                   u * u * u * y0 + 3.0 * u * u * t * control1->y + 3.0 * u * t * t * control2->y + t * t * t * to->y);
    }
    return 0;
}

// Drops the closing point that repeats the first, and contours too small
// to enclose anything.
void tidyContours(std::vector<std::vector<GlyphPoint>>& contours)
{
    for (auto& contour : contours)
        if (contour.size() > 1 && contour.front() == contour.back())
            contour.pop_back();
    // Fewer than three points enclose no area, and such contours would only add walls with no
    // face.
    std::erase_if(contours, [](const auto& contour) { return contour.size() < 3; });
}

struct Tessellation {
    // A deque keeps the addresses of earlier elements as it grows. The tessellator holds these
    // pointers until the polygon ends.
    std::deque<GlyphPoint> addedPoints;  // intersections; stable until the polygon ends
    bool failed = false;
};

void GLAPIENTRY onBegin(GLenum type) { glBegin(type); }
void GLAPIENTRY onVertex(void* point) { glVertex3dv(static_cast<const GLdouble*>(point)); }
void GLAPIENTRY onEnd() { glEnd(); }
void GLAPIENTRY onEdgeFlag(GLboolean flag) { glEdgeFlag(flag); }

// The blend weights are ignored, because only the position matters. The new vertex's address goes
// back to the tessellator as its data.
void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    auto& tessellation = *static_cast<Tessellation*>(data);
    tessellation.addedPoints.push_back(GlyphPoint{coords[0], coords[1], coords[2]});
    *out = tessellation.addedPoints.back().data();
}

void GLAPIENTRY onError(GLenum, void* data) { static_cast<Tessellation*>(data)->failed = true; }

template <typename Callback>
void setCallback(GLUtesselator* tessellator, GLenum which, Callback callback)
{
    gluTessCallback(tessellator, which, reinterpret_cast<_GLUfuncptr>(callback));
}

// One filled face. Its polygons wind counter-clockwise seen from the side
// its normal points to, whatever way the font winds its contours.
bool emitFace(GLUtesselator* tessellator, std::vector<std::vector<GlyphPoint>>& contours, double normalZ)
{
    Tessellation tessellation;
    // With the normal fixed, GLU winds its output counter-clockwise seen from that side, whatever
    // the input winding.
    gluTessNormal(tessellator, 0.0, 0.0, normalZ);
    glNormal3d(0.0, 0.0, normalZ);
    gluTessBeginPolygon(tessellator, &tessellation);
    for (auto& contour : contours) {
        gluTessBeginContour(tessellator);
        // The point's own storage serves as both coordinates and vertex data, so the contours must
        // outlive gluTessEndPolygon.
        for (auto& point : contour)
            gluTessVertex(tessellator, point.data(), point.data());
        gluTessEndContour(tessellator);
    }
    gluTessEndPolygon(tessellator);
    return !tessellation.failed;
}

// Walls face outwards: away from the filled side of each edge.
void emitWalls(const GlyphContours& glyph, double depth)
{
    glBegin(GL_QUADS);
    for (const auto& contour : glyph.contours) {
        for (size_t i = 0; i < contour.size(); ++i) {
            const GlyphPoint& p = contour[i];
            const GlyphPoint& q = contour[(i + 1) % contour.size()];
            const double dx = q[0] - p[0], dy = q[1] - p[1];
            const double length = std::hypot(dx, dy);
            // A zero-length edge would give a 0/0 normal.
            if (length == 0.0)
                continue;
            const double side = glyph.fillsRight ? 1.0 : -1.0;
            // (-dy, dx) is the left perpendicular. Flipped when the fill lies right, it points
            // away from the filled side.
            glNormal3d(-dy / length * side, dx / length * side, 0.0);
            const double firstZ = glyph.fillsRight ? -depth : 0.0;
            const double secondZ = glyph.fillsRight ? 0.0 : -depth;
            // Swapping the z order with the side keeps each quad counter-clockwise seen from
            // outside. For an edge along +x with the fill on the right, the order is (p,-d),
            // (p,0), (q,0), (q,-d), seen from +y.
            glVertex3d(p[0], p[1], firstZ);
            glVertex3d(p[0], p[1], secondZ);
            glVertex3d(q[0], q[1], secondZ);
            glVertex3d(q[0], q[1], firstZ);
        }
    }
    glEnd();
}

}  // namespace

GlyphContours flattenOutline(const FT_Outline& outline, double unitsPerEm, double tolerance)
{
    // A non-positive tolerance becomes one font unit, so chordsFor never divides by zero.
    Flattener flattener{GlyphContours{}, 1.0 / unitsPerEm, tolerance > 0.0 ? tolerance : 1.0};
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    // A failed decomposition gives no contours, so the glyph emits nothing.
    if (FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &flattener) != 0)
        return GlyphContours{};
    tidyContours(flattener.glyph.contours);
    // Any orientation but fill-left, including none, counts as filling right.
    flattener.glyph.fillsRight =
        FT_Outline_Get_Orientation(const_cast<FT_Outline*>(&outline)) != FT_ORIENTATION_FILL_LEFT;
    return std::move(flattener.glyph);
}

bool emitGlyphSolid(const GlyphContours& glyph, double depth)
{
    // An empty glyph, such as a space, is a success with nothing drawn.
    if (glyph.contours.empty())
        return true;
    GLUtesselator* tessellator = gluNewTess();
    if (tessellator == nullptr)
        return false;
    setCallback(tessellator, GLU_TESS_BEGIN, onBegin);
    setCallback(tessellator, GLU_TESS_VERTEX, onVertex);
    setCallback(tessellator, GLU_TESS_END, onEnd);
    // With an edge-flag callback the tessellator hands out plain triangles:
    // Mesa's feedback mode crashes on its long fans and strips.
    setCallback(tessellator, GLU_TESS_EDGE_FLAG, onEdgeFlag);
    setCallback(tessellator, GLU_TESS_COMBINE_DATA, onCombine);
    setCallback(tessellator, GLU_TESS_ERROR_DATA, onError);
    // Overlapping contours of one glyph (accents, joined strokes) fill once.
    gluTessProperty(tessellator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);

    // Mutable copies, because gluTessVertex takes non-const pointers that must stay valid through
    // each face.
    auto front = glyph.contours;
    auto back = glyph.contours;
    for (auto& contour : back)
        for (auto& point : contour)
            point[2] = -depth;
    // Walls follow only when both faces tessellated without error.
    const bool ok = emitFace(tessellator, front, 1.0) && emitFace(tessellator, back, -1.0);
    gluDeleteTess(tessellator);
    if (ok)
        emitWalls(glyph, depth);
    return ok;
}

}  // namespace qz5m::platform
