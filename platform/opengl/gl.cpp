/*
 * Thin wrappers that turn the program's portable enums and calls into fixed-function OpenGL and
 * GLU calls on the context current on the calling thread. Most wrappers issue exactly one GL call.
 * The helper in the anonymous namespace maps capability values to GL enums. The display-list
 * wrappers at the end work together: lists reserved with genLists are selected with listBase, and
 * callListsBytes then uses each byte as an offset from that base. pushListAttributes lets a caller
 * restore the base afterwards.
 */
#include "platform/gl.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>

namespace qz5m::platform::gl {

namespace {

GLenum capabilityEnum(Capability capability)
{
    switch (capability) {
    case Capability::Texture2D: return GL_TEXTURE_2D;
    case Capability::DepthTest: return GL_DEPTH_TEST;
    case Capability::CullFace: return GL_CULL_FACE;
    case Capability::Blend: return GL_BLEND;
    }
    // Reached only when a value outside the four enumerators is cast in; such a value enables or
    // disables blending.
    return GL_BLEND;
}

}  // namespace

void smoothShading() { glShadeModel(GL_SMOOTH); }
void clearColour(float red, float green, float blue, float alpha) { glClearColor(red, green, blue, alpha); }

void clearDepthBuffer(double depth)
{
    // The clear value must be set before glClear, since the clear reads the current depth clear
    // value; only the depth buffer is cleared, and colour is left alone.
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void depthFunctionLessOrEqual() { glDepthFunc(GL_LEQUAL); }
void nicestPerspectiveCorrection() { glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST); }
void enable(Capability capability) { glEnable(capabilityEnum(capability)); }
void disable(Capability capability) { glDisable(capabilityEnum(capability)); }
// Any value other than Front selects GL_BACK; the same either-or pattern holds for the winding and
// matrix-mode wrappers below.
void cullFace(Face face) { glCullFace(face == Face::Front ? GL_FRONT : GL_BACK); }
void frontFace(Winding winding) { glFrontFace(winding == Winding::Clockwise ? GL_CW : GL_CCW); }
void depthMask(bool write) { glDepthMask(write ? GL_TRUE : GL_FALSE); }
void colour(float red, float green, float blue) { glColor3f(red, green, blue); }
void matrixMode(MatrixMode mode) { glMatrixMode(mode == MatrixMode::Projection ? GL_PROJECTION : GL_MODELVIEW); }
void loadIdentity() { glLoadIdentity(); }
void pushMatrix() { glPushMatrix(); }
void popMatrix() { glPopMatrix(); }
void translate(float x, float y, float z) { glTranslatef(x, y, z); }
void scale(float x, float y, float z) { glScalef(x, y, z); }
void viewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }

void perspective(double fieldOfViewDegrees, double aspect, double nearPlane, double farPlane)
{
    gluPerspective(fieldOfViewDegrees, aspect, nearPlane, farPlane);
}

void flush() { glFlush(); }
// Returns the first of count consecutive list names; GL gives 0 when it cannot reserve them.
uint32_t genLists(int count) { return glGenLists(count); }
void deleteLists(uint32_t first, int count) { glDeleteLists(first, count); }
// GL_LIST_BIT saves the list base, so a listBase change between this call and popAttributes is
// undone by the pop.
void pushListAttributes() { glPushAttrib(GL_LIST_BIT); }
void popAttributes() { glPopAttrib(); }
void listBase(uint32_t base) { glListBase(base); }
// Each byte is added to the current list base to pick a list; with base b, the byte 'A' (65) calls
// list b + 65.
void callListsBytes(int count, const uint8_t* codes) { glCallLists(count, GL_UNSIGNED_BYTE, codes); }

}  // namespace qz5m::platform::gl
