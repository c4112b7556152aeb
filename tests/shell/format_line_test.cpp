// Line texts are formatted into a fixed 256-byte buffer: longer texts are
// cut, never written past it.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "shell/text_overlay.h"

namespace qz5m::shell {
namespace {

// guardByte fills the whole buffer before every call, so a guard byte that differs afterwards
// shows a write past the 256-byte text.
constexpr char guardByte = 0x5A;

// The guard array follows text directly, so it sits where an overrun of text would land.
struct GuardedBuffer {
    char text[lineBufferSize];
    char guard[32];
};

// Passes its variadic arguments on as a va_list and returns formatLine's count.
int format(GuardedBuffer& buffer, const char* format, ...)
{
    std::memset(&buffer, guardByte, sizeof buffer);
    va_list arguments;
    va_start(arguments, format);
    const int length = formatLine(buffer.text, format, arguments);
    va_end(arguments);
    return length;
}

bool guardIntact(const GuardedBuffer& buffer)
{
    for (const char c : buffer.guard)
        if (c != guardByte)
            return false;
    return true;
}

TEST(FormatLine, FormatsArgumentsLikePrintf)
{
    GuardedBuffer buffer;
    // "QZ5M v0.3 engine" is 16 characters long, so the count expected is 16.
    EXPECT_EQ(format(buffer, "QZ5M v%d.%d %s", 0, 3, "engine"), 16);
    EXPECT_STREQ(buffer.text, "QZ5M v0.3 engine");
    EXPECT_TRUE(guardIntact(buffer));
}

TEST(FormatLine, CutsTextsLongerThan255Characters)
{
    const struct {
        size_t length;
        int expected;
    } cases[] = {{254, 254}, {255, 255}, {256, 255}, {1000, 255}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'x');
        GuardedBuffer buffer;
        EXPECT_EQ(format(buffer, "%s", text.c_str()), c.expected) << "length " << c.length;
        EXPECT_EQ(std::strlen(buffer.text), static_cast<size_t>(c.expected)) << "length " << c.length;
        EXPECT_TRUE(guardIntact(buffer)) << "length " << c.length;
    }
}

}  // namespace
}  // namespace qz5m::shell
