// The real program on a private X server: its window, what it draws, and
// how it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/support/child_process.h"
#include "tests/platform/support/virtual_display.h"

namespace qz5m::testing {
namespace {

// The window wait and the wait for a fully drawn frame each get this limit on their own.
constexpr int startTimeoutMilliseconds = 15000;
constexpr int exitTimeoutMilliseconds = 5000;
// The client size the window must have; showsAllLines refuses any capture of another size.
constexpr int clientWidth = 640;
constexpr int clientHeight = 480;

// Baselines of the three lines: 0.96, 0.92 and 0.88 in device coordinates,
// one em (0.04) is 9.6 rows. Each band holds a line from its ascenders down
// to its baseline, which no other line's glyphs reach.
struct Band {
    // Rows are counted from the top of the capture.
    int top;
    int bottom;  // exclusive
};
// The rows between bands (10 to 13 and 19 to 22) belong to no band, so a glyph reaching there
// counts for none.
constexpr Band lineBands[] = {{3, 10}, {13, 19}, {22, 29}};
// The longest line is about 31 glyphs of 0.55 em: no text right of this.
constexpr int textRight = 220;
// Below the last line's descenders.
constexpr int textBottom = 33;
// A band counts as drawn only when at least this many of its pixels left of textRight are lit.
constexpr int minimumLitPerLine = 150;

// Any non-zero pixel counts as lit, so the test expects the background to be 0.
bool lit(uint32_t pixel) { return pixel != 0; }

// Counts lit pixels in the half-open rectangle from left to right and top to bottom; band {3, 10}
// with right 220 covers 7 rows of 220 pixels, 1540 in all.
int litPixels(const VirtualDisplay::Image& image, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += lit(image.at(x, y)) ? 1 : 0;
    return count;
}

// The size is checked first, so a capture taken before the window reached 640 by 480 fails instead
// of being counted.
bool showsAllLines(const VirtualDisplay::Image& image)
{
    if (image.width != clientWidth || image.height != clientHeight)
        return false;
    for (const Band& band : lineBands)
        if (litPixels(image, 0, band.top, textRight, band.bottom) < minimumLitPerLine)
            return false;
    return true;
}

class ProgramWindow : public ::testing::Test {
protected:
    // A failed assertion here ends SetUp, and Google Test then skips the test body.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(display.start(error)) << error;
        // The program gets the environment that onlyDisplay builds from the private server's name.
        ASSERT_TRUE(program.start({QZ5M_PROGRAM}, onlyDisplay(display.name()), error)) << error;
        window = display.waitForWindow("QZ5M engine", startTimeoutMilliseconds);
        // waitForWindow gives 0 when no window with that title appeared in time; the program's
        // standard error is shown to tell why.
        ASSERT_NE(window, 0u) << "no window appeared; standard error:\n" << program.errorOutput();
        // Frames come as fast as the server takes them; wait for one drawn.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startTimeoutMilliseconds);
        screen = display.capture(window);
        // Polls every 50 ms until a capture shows all three lines or the deadline passes; screen
        // keeps the last capture for the test body.
        while (!showsAllLines(screen) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            screen = display.capture(window);
        }
        ASSERT_TRUE(showsAllLines(screen)) << "the three lines were not drawn; standard error:\n"
                                           << program.errorOutput();
    }

    // An ASSERT here ends only this helper; each test calls it last, so nothing after it is
    // skipped.
    void expectExitCodeZero()
    {
        ASSERT_TRUE(program.waitForExit(exitTimeoutMilliseconds)) << "still running";
        EXPECT_EQ(program.exitCode(), 0) << program.errorOutput();
    }

    VirtualDisplay display;
    ChildProcess program;
    unsigned long window = 0;
    VirtualDisplay::Image screen;
};

TEST_F(ProgramWindow, ShowsTheThreeWhiteLinesAtTheTopLeftAndNothingElse)
{
    // Asks the server for the window size as well, apart from the capture size that SetUp already
    // checked.
    int width = 0, height = 0;
    ASSERT_TRUE(display.windowSize(window, width, height));
    EXPECT_EQ(width, clientWidth);
    EXPECT_EQ(height, clientHeight);

    // Repeats the SetUp check band by band, so the message names the rows that fail.
    for (const Band& band : lineBands)
        EXPECT_GE(litPixels(screen, 0, band.top, textRight, band.bottom), minimumLitPerLine)
            << "rows " << band.top << " to " << band.bottom;
    // Every line starts at the left edge.
    for (const Band& band : lineBands)
        EXPECT_GT(litPixels(screen, 0, band.top, 4, band.bottom), 0) << "rows " << band.top << " to " << band.bottom;
    // Together with the next line, this requires every pixel right of column 220 or below row 33
    // to be dark, which holds the text to the top-left corner.
    EXPECT_EQ(litPixels(screen, textRight, 0, clientWidth, clientHeight), 0);
    EXPECT_EQ(litPixels(screen, 0, textBottom, textRight, clientHeight), 0);

    // Any lit pixel whose value is not exactly 0xFFFFFF counts against the test.
    int notWhite = 0;
    for (const uint32_t pixel : screen.pixels)
        notWhite += lit(pixel) && pixel != 0xFFFFFF ? 1 : 0;
    EXPECT_EQ(notWhite, 0) << "the glyphs are plain white";
}

TEST_F(ProgramWindow, EscapeEndsItWithExitCodeZero)
{
    ASSERT_TRUE(display.typeKeys({"Escape"}));
    expectExitCodeZero();
}

TEST_F(ProgramWindow, AltF4EndsItLikeTheCloseBox)
{
    ASSERT_TRUE(display.typeKeys({"alt+F4"}));
    expectExitCodeZero();
}

TEST_F(ProgramWindow, CloseRequestEndsItWithExitCodeZero)
{
    // sendCloseRequest gives back nothing to check; the exit wait is the only check.
    display.sendCloseRequest(window);
    expectExitCodeZero();
}

TEST_F(ProgramWindow, OtherKeysLeaveItRunningAndDrawing)
{
    // None of these keys is Escape; after a one-second wait the program must still run and a fresh
    // capture must still show every line.
    ASSERT_TRUE(display.typeKeys({"a", "Return", "space", "q", "F1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(program.running()) << program.errorOutput();
    EXPECT_TRUE(showsAllLines(display.capture(window)));

    // Ends with Escape, so this test also checks the exit code after other keys were typed.
    ASSERT_TRUE(display.typeKeys({"Escape"}));
    expectExitCodeZero();
}

TEST(ProgramWithoutDisplay, ReportsWindowCreationErrorAndExitsWithZero)
{
    ChildProcess program;
    std::string error;
    // An empty display name leaves no server to open a window on; the program is expected to
    // report that on standard error and still exit with 0.
    ASSERT_TRUE(program.start({QZ5M_PROGRAM}, onlyDisplay(""), error)) << error;
    ASSERT_TRUE(program.waitForExit(startTimeoutMilliseconds)) << "still running";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(program.errorOutput().find("ERROR: Window Creation Error."), std::string::npos) << program.errorOutput();
}

// No sound device: the window works as ever, and standard error says why
// nothing is heard; so does a mixer setting that means nothing.
TEST(ProgramWithoutAudio, SaysTheMusicIsOffAndShowsItsWindow)
{
    VirtualDisplay display;
    ChildProcess program;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    std::vector<EnvironmentChange> environment = onlyDisplay(display.name());
    // SDL_AUDIODRIVER names a driver SDL does not have, so no audio device opens.
    environment.push_back({"SDL_AUDIODRIVER", "no-such-driver"});
    // "bogus" is none of the four values the expected warning lists.
    environment.push_back({"QZ5M_MIX_KERNELS", "bogus"});
    ASSERT_TRUE(program.start({QZ5M_PROGRAM}, environment, error)) << error;
    const unsigned long window = display.waitForWindow("QZ5M engine", startTimeoutMilliseconds);
    ASSERT_NE(window, 0u) << program.errorOutput();
    ASSERT_TRUE(display.typeKeys({"Escape"}));
    ASSERT_TRUE(program.waitForExit(exitTimeoutMilliseconds)) << "still running";
    EXPECT_EQ(program.exitCode(), 0);
    // Both texts, trailing newline included, are searched for anywhere in standard error.
    for (const char* line : {"qz5m: the music is off: no audio device opens and starts\n",
                             "qz5m: warning: QZ5M_MIX_KERNELS takes avx512-permute, avx512-loads, avx2 or "
                             "portable; its value is ignored\n"})
        EXPECT_NE(program.errorOutput().find(line), std::string::npos) << program.errorOutput();
}

}  // namespace
}  // namespace qz5m::testing
