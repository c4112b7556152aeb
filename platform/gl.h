// The OpenGL 1.1 fixed-function state, matrices and display lists that the
// text overlay uses, and the perspective projection; both backends share the
// implementation over the system's OpenGL and GLU.
#pragma once

#include <cstdint>

namespace qz5m::platform::gl {

enum class Capability { Texture2D, DepthTest, CullFace, Blend };
enum class MatrixMode { Projection, ModelView };
enum class Face { Front, Back };
enum class Winding { Clockwise, CounterClockwise };

void smoothShading();
void clearColour(float red, float green, float blue, float alpha);
void clearDepthBuffer(double depth);
void depthFunctionLessOrEqual();
void nicestPerspectiveCorrection();
void enable(Capability capability);
void disable(Capability capability);
void cullFace(Face face);
void frontFace(Winding winding);
void depthMask(bool write);
void colour(float red, float green, float blue);
void matrixMode(MatrixMode mode);
void loadIdentity();
void pushMatrix();
void popMatrix();
void translate(float x, float y, float z);
void scale(float x, float y, float z);
void viewport(int x, int y, int width, int height);
void perspective(double fieldOfViewDegrees, double aspect, double nearPlane, double farPlane);
void flush();

uint32_t genLists(int count);
void deleteLists(uint32_t first, int count);
void pushListAttributes();  // the display-list attribute group
void popAttributes();
void listBase(uint32_t base);
void callListsBytes(int count, const uint8_t* codes);  // one list per byte

}  // namespace qz5m::platform::gl
