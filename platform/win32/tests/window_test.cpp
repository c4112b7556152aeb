// The Win32 backend's window, message queue, rendering context and outline
// glyphs on a real display (under Wine, a private X server).
#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/window.h"

namespace qz5m::platform {
namespace {

// Also read back through GetClassNameA into a 16-byte buffer, so the name must stay shorter than
// that.
constexpr const char* className = "OpenGL";
constexpr int clientWidth = 640;
constexpr int clientHeight = 480;

// Every message the procedure sees, in arrival order; suite setup and the parameter test clear it.
std::vector<Message> received;

// Records each message. It answers 0 itself for create, destroy, close and key down, so a close
// message does not reach the default procedure, and the window outlives the tests that post one.
intptr_t recordingProcedure(const Message& message)
{
    received.push_back(message);
    switch (message.kind) {
    case MessageKind::Create:
    case MessageKind::Destroy:
    case MessageKind::Close:
    case MessageKind::KeyDown:
        return 0;
    default:
        return defaultWindowProcedure(message);
    }
}

// Linear search for any recorded message with both this kind and this wParam.
bool receivedKind(MessageKind kind, uintptr_t wParam)
{
    for (const Message& message : received) {
        if (message.kind == kind && message.wParam == wParam) {
            return true;
        }
    }
    return false;
}

// Mirrors the program's request. The system may choose the nearest format it has, so the format
// test checks minimums rather than these exact numbers.
PixelFormatRequest programPixelFormat()
{
    PixelFormatRequest request = {};
    request.size = 40;
    request.version = 1;
    request.flags = pixelDrawToWindow | pixelSupportOpenGl | pixelDoubleBuffer;
    request.pixelType = pixelTypeRgba;
    request.colourBits = 32;
    request.depthBits = 16;
    request.stencilBits = 16;
    request.layerType = mainPlane;
    return request;
}

// One window with its context for the whole suite, as the program has.
class Win32Window : public ::testing::Test {
protected:
    // Order matters: the pixel format must be set on the device context before a GL context is
    // created for it, and that context must be made current before any test issues GL calls. A
    // failing ASSERT returns from here early and leaves the later statics at their null defaults.
    static void SetUpTestSuite()
    {
        received.clear();
        ASSERT_TRUE(registerWindowClass(className, recordingProcedure));
        window = createWindow(className, "QZ5M engine", clientWidth, clientHeight);
        ASSERT_NE(window, nullptr);
        context = acquireDeviceContext(window);
        ASSERT_NE(context, nullptr);
        const PixelFormatRequest request = programPixelFormat();
        format = choosePixelFormat(context, request);
        ASSERT_GT(format, 0);
        ASSERT_TRUE(setPixelFormat(context, format, request));
        glContext = createGlContext(context);
        ASSERT_NE(glContext, nullptr);
        ASSERT_TRUE(makeGlContextCurrent(context, glContext));
        showWindow(window);
        bringToForeground(window);
        giveKeyboardFocus(window);
    }

    // Tears down in reverse order, releasing the current context before deleting it.
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(makeGlContextCurrent(nullptr, nullptr));
        EXPECT_TRUE(deleteGlContext(glContext));
        EXPECT_TRUE(releaseDeviceContext(window, context));
        EXPECT_TRUE(destroyWindow(window));
        EXPECT_TRUE(unregisterWindowClass(className));
    }

    // Drains messages left by each test so they are not seen by the next one.
    void TearDown() override { pumpMessages(); }

    // Handles what is queued, as the program's loop does; painting messages
    // keep coming until the default procedure has handled one.
    static void pumpMessages()
    {
        Message message;
        // The 1000 cap ends the loop, because painting messages can keep the queue non-empty.
        for (int i = 0; i < 1000 && peekMessage(message); ++i) {
            translateMessage(message);
            dispatchMessage(message);
        }
    }

    // In this backend WindowHandle holds an HWND, which the checks pass to raw Win32 calls.
    static HWND nativeWindow() { return reinterpret_cast<HWND>(window); }

    static WindowHandle window;
    static DeviceContext context;
    static GlContext glContext;
    static int format;
};

// These statics are shared by both fixtures, since Win32Glyphs inherits them.
WindowHandle Win32Window::window = nullptr;
DeviceContext Win32Window::context = nullptr;
GlContext Win32Window::glContext = nullptr;
int Win32Window::format = 0;

TEST_F(Win32Window, IsAFixedSizeTitledWindowWithTheClientAreaAsked)
{
    RECT client = {};
    ASSERT_TRUE(GetClientRect(nativeWindow(), &client));
    // The client area, not the outer window, must match the 640 by 480 asked for.
    EXPECT_EQ(client.right - client.left, clientWidth);
    EXPECT_EQ(client.bottom - client.top, clientHeight);

    char title[64] = {};
    GetWindowTextA(nativeWindow(), title, sizeof title);
    EXPECT_STREQ(title, "QZ5M engine");

    const LONG style = GetWindowLongA(nativeWindow(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // No sizing frame and no minimise or maximise boxes: together with the caption check, this
    // means a fixed-size titled window.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_TRUE(IsWindowVisible(nativeWindow()));

    char registered[16] = {};
    GetClassNameA(nativeWindow(), registered, sizeof registered);
    EXPECT_STREQ(registered, className);
    // CS_OWNDC gives the window one persistent device context, so the pixel format and GL context
    // set on it stay bound.
    EXPECT_EQ(GetClassLongA(nativeWindow(), GCL_STYLE) & CS_OWNDC, static_cast<DWORD>(CS_OWNDC));

    // The creation went through the program's procedure.
    EXPECT_TRUE(receivedKind(MessageKind::Create, 0));
}

TEST_F(Win32Window, PixelFormatIsDoubleBufferedRgbaWithDepthAndStencil)
{
    PIXELFORMATDESCRIPTOR chosen = {};
    ASSERT_NE(DescribePixelFormat(reinterpret_cast<HDC>(context), format, sizeof chosen, &chosen), 0);
    const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    EXPECT_EQ(chosen.dwFlags & wanted, wanted);
    EXPECT_EQ(chosen.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(chosen.cColorBits, 24);
    EXPECT_GE(chosen.cDepthBits, 16);
    EXPECT_GE(chosen.cStencilBits, 8);
    EXPECT_EQ(GetPixelFormat(reinterpret_cast<HDC>(context)), format);
}

TEST_F(Win32Window, MessagesReachTheProcedureWithTheirKindAndParameters)
{
    received.clear();
    struct Case {
        UINT code;
        WPARAM wParam;
        MessageKind kind;
    };
    // The user message is not one of the mapped kinds, so it must come through as Other.
    const Case cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, MessageKind::KeyDown},
        {WM_KEYDOWN, 'A', MessageKind::KeyDown},
        {WM_CLOSE, 0, MessageKind::Close},
        {WM_USER + 1, 42, MessageKind::Other},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PostMessageA(nativeWindow(), c.code, c.wParam, 0));
    }
    std::vector<Message> taken;
    Message message;
    for (int i = 0; i < 1000 && peekMessage(message); ++i) {
        // Other windows' messages can also be queued; only this window's are kept.
        if (message.window == window) {
            taken.push_back(message);
        }
        translateMessage(message);
        dispatchMessage(message);
    }
    for (const Case& c : cases) {
        bool seenInQueue = false;
        for (const Message& m : taken) {
            // Checks the queue side: the native code and wParam are kept, and the kind is mapped.
            seenInQueue = seenInQueue || (m.nativeCode == c.code && m.wParam == c.wParam && m.kind == c.kind);
        }
        EXPECT_TRUE(seenInQueue) << c.code;
        // Checks the delivery side: dispatch reached recordingProcedure with the same kind and
        // wParam.
        EXPECT_TRUE(receivedKind(c.kind, c.wParam)) << c.code;
    }
    EXPECT_EQ(keyEscape, static_cast<uintptr_t>(VK_ESCAPE));
}

TEST_F(Win32Window, QuitMessageCarriesTheExitCodeAndNoWindow)
{
    postQuitMessage(7);
    Message message;
    bool quit = false;
    // The quit message is never dispatched; everything before it is dispatched so the queue keeps
    // moving.
    for (int i = 0; i < 1000 && !quit && peekMessage(message); ++i) {
        if (message.kind == MessageKind::Quit) {
            quit = true;
            EXPECT_EQ(message.wParam, 7u);
            EXPECT_EQ(message.window, nullptr);
        } else {
            dispatchMessage(message);
        }
    }
    EXPECT_TRUE(quit);
}

TEST_F(Win32Window, OtherMessagesGetTheDefaultProcedure)
{
    // The default procedure answers the title's length for the window.
    EXPECT_EQ(SendMessageA(nativeWindow(), WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(std::strlen("QZ5M engine")));
}

// Adds 256 display lists of outline glyphs to the shared window. Its SetUpTestSuite hides the base
// one and calls it first.
class Win32Glyphs : public Win32Window {
protected:
    static void SetUpTestSuite()
    {
        Win32Window::SetUpTestSuite();
        // One list per byte value, so a string's bytes can index the lists directly.
        listBase = glGenLists(256);
        // A negative height asks GDI for a character height rather than a cell height.
        const FontRequest request{-22,         0,     0,     0, 1024, false, false, false, charSetAnsi,
                                  outputTrueTypePrecision, clipDefaultPrecision, qualityAntialiased,
                                  pitchDefault | familyDecorative, "Arial"};
        FontHandle font = createFont(request);
        ASSERT_NE(font, nullptr);
        selectFont(context, font);
        // Builds glyphs 0 to 254 only, so the list for code 255 is reserved but left empty.
        // Extrusion 0.001 makes each glyph a thin solid with two flat faces.
        built = buildOutlineGlyphs(context, 0, 255, listBase, 0.0f, 0.001f, GlyphFormat::Polygons, metrics);
    }

    static void TearDownTestSuite()
    {
        glDeleteLists(listBase, 256);
        Win32Window::TearDownTestSuite();
    }

    // Polygons that a list draws with identity matrices, in window
    // coordinates (feedback mode draws nothing).
    static std::vector<std::vector<float>> feedbackOf(uint8_t code)
    {
        // Static, because 65536 floats would take 256 KiB of stack.
        static GLfloat buffer[1 << 16];
        glViewport(0, 0, clientWidth, clientHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With identity projection, window y = (0.5·y + 1)·240. The baseline y = 0 lands on row
        // 240, and the cap height 1409/2048 lands near row 322.6.
        glScalef(0.5f, 0.5f, 1.0f);
        // GL_3D records x, y and z per vertex, in window coordinates.
        glFeedbackBuffer(sizeof buffer / sizeof buffer[0], GL_3D, buffer);
        glRenderMode(GL_FEEDBACK);
        glCallList(listBase + code);
        // Leaving feedback mode returns the number of floats written.
        const GLint count = glRenderMode(GL_RENDER);
        std::vector<std::vector<float>> polygons;
        for (GLint i = 0; i < count;) {
            // Stops at the first token that is not a polygon, so any other token ends the parse.
            if (static_cast<GLint>(buffer[i++]) != GL_POLYGON_TOKEN) {
                break;
            }
            // Each polygon token is followed by its vertex count and then 3 floats per vertex.
            const int vertices = static_cast<int>(buffer[i++]);
            polygons.emplace_back(buffer + i, buffer + i + 3 * vertices);
            i += 3 * vertices;
        }
        return polygons;
    }

    static uint32_t listBase;
    static bool built;
    // Filled by the suite setup; index c holds the metrics of the glyph for byte c.
    static GlyphMetrics metrics[256];
};

uint32_t Win32Glyphs::listBase = 0;
bool Win32Glyphs::built = false;
GlyphMetrics Win32Glyphs::metrics[256] = {};

TEST_F(Win32Glyphs, AreBuiltFromTheHeavyArialOrItsMetricCompatibleSubstitute)
{
    ASSERT_TRUE(built);
    // Advances of the heavy face, in units of 2048 to the em.
    EXPECT_NEAR(metrics['A'].cellIncX, 1479.0f / 2048.0f, 1e-3f);
    EXPECT_NEAR(metrics['W'].cellIncX, 1933.0f / 2048.0f, 1e-3f);
    EXPECT_NEAR(metrics[' '].cellIncX, 569.0f / 2048.0f, 1e-3f);
    // Glyphs advance horizontally only.
    EXPECT_EQ(metrics['A'].cellIncY, 0.0f);
    EXPECT_GT(metrics['H'].blackBoxY, 0.6f);
}

TEST_F(Win32Glyphs, OutlinesAreFilledPolygonsStandingOnTheBaseline)
{
    ASSERT_TRUE(built);
    const std::vector<std::vector<float>> h = feedbackOf('H');
    ASSERT_FALSE(h.empty()) << "empty outlines: the face has no outline glyphs";
    float bottom = 1e9f;
    float top = -1e9f;
    for (const std::vector<float>& polygon : h) {
        // Starting at 1 with stride 3 visits the y of each x, y, z vertex.
        for (size_t i = 1; i < polygon.size(); i += 3) {
            bottom = std::min(bottom, polygon[i]);
            top = std::max(top, polygon[i]);
        }
    }
    // Baseline at y = 0, the window's middle row; cap height 1409/2048 em,
    // scaled by one half.
    EXPECT_NEAR(bottom, clientHeight / 2.0f, 0.5f);
    EXPECT_NEAR(top, clientHeight / 2.0f * (1.0f + 0.5f * 1409.0f / 2048.0f), 1.5f);
    // A space has an advance but no outline, so its list draws no polygon.
    EXPECT_TRUE(feedbackOf(' ').empty());
}

TEST_F(Win32Glyphs, EachListMovesThePenByTheAdvance)
{
    ASSERT_TRUE(built);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Each glyph list ends by translating the pen by its advance, so the modelview matrix records
    // it.
    glCallList(listBase + 'A');
    GLfloat matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    // Column-major storage puts the x translation at index 12 and y at 13.
    EXPECT_NEAR(matrix[12], metrics['A'].cellIncX, 1e-5f);
    EXPECT_NEAR(matrix[13], 0.0f, 1e-6f);
}

// Lit pixels of the back buffer after drawing on black: within the top
// rows and the left half, and elsewhere.
struct LitPixels {
    int inTopLeft;
    int elsewhere;
};

// Clears to black, draws in white, and counts lit pixels in the back buffer, which is read before
// any swap. Only the red channel is tested, against 128.
template <typename Draw>
LitPixels litPixelsAfter(Draw draw, int topRows)
{
    glViewport(0, 0, clientWidth, clientHeight);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    draw();
    glFinish();
    std::vector<uint8_t> pixels(clientWidth * clientHeight * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, clientWidth, clientHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    LitPixels lit{0, 0};
    // glReadPixels returns rows bottom first, so the top rows are those with y >= height -
    // topRows.
    for (int y = 0; y < clientHeight; ++y) {  // rows counted from the bottom
        for (int x = 0; x < clientWidth; ++x) {
            if (pixels[(y * clientWidth + x) * 4] > 128) {
                (y >= clientHeight - topRows && x < clientWidth / 2 ? lit.inTopLeft : lit.elsewhere) += 1;
            }
        }
    }
    return lit;
}

void printLines(uint32_t listBase)
{
    // Three lines of screen text; each byte picks its glyph list through the list base.
    const char* const lines[] = {"QZ5M v0.3 engine is activated", "'zerith' by morvane now playing",
                                 "press ESC for exit"};
    for (int line = 0; line < 3; ++line) {
        glLoadIdentity();
        // Each line starts at the left edge, x = -1, with baselines at y = 0.96, 0.92 and 0.88.
        // These fall on rows 470.4, 460.8 and 451.2, inside the top 40 rows (y >= 440) that the
        // caller counts.
        glTranslatef(-1.0f, 0.96f - static_cast<float>(line) * 0.04f, 0.0f);
        // One em becomes 0.04 units, which is 9.6 pixels tall at this size.
        glScalef(0.04f, 0.04f, 1.0f);
        // Set per line, since glCallLists offsets each byte by the current base.
        glListBase(listBase);
        glCallLists(static_cast<GLsizei>(std::strlen(lines[line])), GL_UNSIGNED_BYTE, lines[line]);
    }
}

TEST_F(Win32Glyphs, TextDrawnWithTheListsLightsTheTopLeftOfTheWindow)
{
    ASSERT_TRUE(built);
    // With culling off, both faces of each glyph may be drawn.
    glDisable(GL_CULL_FACE);
    const LitPixels lit = litPixelsAfter([] { printLines(listBase); }, 40);
    EXPECT_GT(lit.inTopLeft, 1000);
    EXPECT_EQ(lit.elsewhere, 0);
}

bool runningUnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // The export is looked up in ntdll, and only a Wine ntdll provides it.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(Win32Glyphs, TextStaysVisibleUnderTheFramesCulling)
{
    ASSERT_TRUE(built);
    // The frame culls front faces and calls clockwise ones front; the
    // glyphs are thin solids, so one of their two flat faces stays.
    const LitPixels lit = litPixelsAfter(
        [] {
            // Same culling state as the frame; it is turned off again so later tests start
            // unculled.
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            glFrontFace(GL_CW);
            printLines(listBase);
            glDisable(GL_CULL_FACE);
        },
        40);
    // Skips only when nothing was lit and Wine is detected; elsewhere the expectations below must
    // hold.
    if (lit.inTopLeft == 0 && runningUnderWine()) {
        // Wine's builder ignores the extrusion: one face at z = 0, wound
        // counter-clockwise, in lists that declare counter-clockwise the
        // front. The frame culls exactly that face.
        GTEST_SKIP() << "Wine builds no back faces; the frame's culling hides its glyphs";
    }
    EXPECT_GT(lit.inTopLeft, 1000);
    EXPECT_EQ(lit.elsewhere, 0);
}

}  // namespace
}  // namespace qz5m::platform
