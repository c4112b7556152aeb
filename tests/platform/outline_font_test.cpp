// The outline font on a real OpenGL context (a private X server): which face
// "Arial" finds, what each display list holds, and which faces survive the
// frame's culling.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/window.h"
#include "tests/platform/support/virtual_display.h"

namespace qz5m::platform {
namespace {

constexpr uint32_t builtGlyphs = 255;
constexpr int listCount = 256;
constexpr float extrusion = 0.001f;

intptr_t ignoreMessages(const Message&) { return 0; }

// The polygons a list draws, their vertices in window coordinates, as the
// feedback mode reports them after culling.
using Vertex = std::array<float, 3>;
using Polygon = std::vector<Vertex>;

class OutlineFont : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        display = new testing::VirtualDisplay;
        std::string error;
        if (!display->startForThisProcess(error)) {
            failure = error;
            return;
        }
        PixelFormatRequest request{};
        request.flags = pixelDrawToWindow | pixelSupportOpenGl | pixelDoubleBuffer;
        request.colourBits = 32;
        request.depthBits = 16;
        request.stencilBits = 16;
        if (!registerWindowClass("FontTest", ignoreMessages)
            || (window = createWindow("FontTest", "font test", 64, 64)) == nullptr
            || (context = acquireDeviceContext(window)) == nullptr) {
            failure = "no window";
            return;
        }
        const int format = choosePixelFormat(context, request);
        if (format == 0 || !setPixelFormat(context, format, request)
            || (glContext = createGlContext(context)) == nullptr || !makeGlContextCurrent(context, glContext)) {
            failure = "no OpenGL context";
            return;
        }
        listBase = glGenLists(listCount);
        const FontRequest font{-22, 0, 0, 0, 1024, false, false, false, charSetAnsi, outputTrueTypePrecision,
                               clipDefaultPrecision, qualityAntialiased, familyDecorative | pitchDefault, "Arial"};
        selectFont(context, createFont(font));
        built = buildOutlineGlyphs(context, 0, builtGlyphs, listBase, 0.0f, extrusion, GlyphFormat::Polygons, metrics);
    }

    static void TearDownTestSuite()
    {
        if (glContext != nullptr) {
            makeGlContextCurrent(nullptr, nullptr);
            deleteGlContext(glContext);
        }
        if (window != nullptr)
            destroyWindow(window);
        unregisterWindowClass("FontTest");
        delete display;
    }

    void SetUp() override
    {
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_TRUE(built);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
    }

    // Where list code leaves the pen, starting from the origin.
    static float advanceOf(uint32_t code)
    {
        glLoadIdentity();
        glCallList(listBase + code);
        GLfloat matrix[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
        glLoadIdentity();
        return matrix[12] + matrix[13] * 1000.0f;  // any vertical move shows up too
    }

    static std::vector<Polygon> feedbackOf(uint32_t code)
    {
        std::vector<GLfloat> buffer(1 << 20);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glLoadIdentity();
        glCallList(listBase + code);
        glLoadIdentity();
        const GLint size = glRenderMode(GL_RENDER);
        std::vector<Polygon> polygons;
        for (GLint i = 0; i + 1 < size;) {
            if (buffer[i] != GL_POLYGON_TOKEN)
                break;  // only polygons are drawn
            const int count = static_cast<int>(buffer[i + 1]);
            Polygon& polygon = polygons.emplace_back();
            for (int v = 0; v < count; ++v)
                polygon.push_back({buffer[i + 2 + v * 3], buffer[i + 3 + v * 3], buffer[i + 4 + v * 3]});
            i += 2 + count * 3;
        }
        return polygons;
    }

    static inline testing::VirtualDisplay* display = nullptr;
    static inline std::string failure;
    static inline WindowHandle window = nullptr;
    static inline DeviceContext context = nullptr;
    static inline GlContext glContext = nullptr;
    static inline GLuint listBase = 0;
    static inline bool built = false;
    static inline GlyphMetrics metrics[builtGlyphs]{};
};

TEST_F(OutlineFont, ArialIsMatchedToAMetricCompatibleFace)
{
    char name[64];
    ASSERT_GT(textFaceName(context, name, sizeof name), 0);
    EXPECT_TRUE(std::string(name) == "Liberation Sans" || std::string(name) == "Arial") << name;
}

TEST_F(OutlineFont, EveryCodeUpTo254MovesThePenForwardAnd255DoesNothing)
{
    for (uint32_t code = 0; code < builtGlyphs; ++code)
        EXPECT_GT(advanceOf(code), 0.0f) << "code " << code;
    EXPECT_EQ(advanceOf(255), 0.0f);
    EXPECT_TRUE(feedbackOf(255).empty());
}

TEST_F(OutlineFont, OneEmIsOneUnit)
{
    // The heavy Arial's metrics (and its metric-compatible substitutes'):
    // advances of 1479, 569 and 1933 units of 2048 to the em.
    EXPECT_NEAR(advanceOf('A'), 1479.0f / 2048.0f, 1e-6f);
    EXPECT_NEAR(advanceOf(' '), 569.0f / 2048.0f, 1e-6f);
    EXPECT_NEAR(advanceOf('W'), 1933.0f / 2048.0f, 1e-6f);
    EXPECT_NEAR(metrics['A'].cellIncX, 1479.0f / 2048.0f, 1e-6f);
    EXPECT_TRUE(feedbackOf(' ').empty());

    // 'H' stands on the baseline and reaches the cap height (1409 units):
    // with identity matrices, window y = (y + 1) / 2 * 64.
    const std::vector<Polygon> h = feedbackOf('H');
    ASSERT_FALSE(h.empty());
    float bottom = 1e9f, top = -1e9f;
    for (const Polygon& polygon : h)
        for (const Vertex& vertex : polygon) {
            bottom = std::min(bottom, vertex[1]);
            top = std::max(top, vertex[1]);
        }
    EXPECT_NEAR(bottom, 32.0f, 0.01f);
    EXPECT_NEAR(top, (1409.0f / 2048.0f + 1.0f) * 32.0f, 0.01f);
}

TEST_F(OutlineFont, OnlyTheFrontFaceSurvivesTheFramesCulling)
{
    // Window depths of z = 0 and z = -extrusion with identity matrices.
    const float frontDepth = 0.5f;
    const float backDepth = (1.0f - extrusion) / 2.0f;
    // Polygons of some area lying wholly at one depth: the tessellator may
    // add zero-area slivers, which cover nothing either way.
    const auto facesAt = [](const std::vector<Polygon>& polygons, float depth) {
        return std::count_if(polygons.begin(), polygons.end(), [depth](const Polygon& polygon) {
            double twiceArea = 0.0;
            for (size_t i = 0; i < polygon.size(); ++i) {
                const Vertex& a = polygon[i];
                const Vertex& b = polygon[(i + 1) % polygon.size()];
                twiceArea += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
            }
            return std::abs(twiceArea) > 1e-3 && std::all_of(polygon.begin(), polygon.end(), [depth](const Vertex& v) {
                       return std::abs(v[2] - depth) < 1e-6f;
                   });
        });
    };

    const std::vector<Polygon> all = feedbackOf('O');
    EXPECT_GT(facesAt(all, frontDepth), 0);
    EXPECT_GT(facesAt(all, backDepth), 0);

    // The frame culls front faces and calls clockwise ones front.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    const std::vector<Polygon> visible = feedbackOf('O');
    EXPECT_EQ(facesAt(visible, frontDepth), facesAt(all, frontDepth));
    EXPECT_EQ(facesAt(visible, backDepth), 0);
}

}  // namespace
}  // namespace qz5m::platform
