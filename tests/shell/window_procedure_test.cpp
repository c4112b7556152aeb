// The window procedure's answers, seen through the message queue: only the
// close request and Escape post the quit message.
#include <gtest/gtest.h>

#include "platform/window.h"
#include "shell/window_context.h"

namespace qz5m::shell {
namespace {

using platform::Message;
using platform::MessageKind;

// The quit message the procedure posted, if any; no window exists here, so
// nothing else is on the queue.
bool takeQuit(uintptr_t& exitCode)
{
    Message message{};
    if (!platform::peekMessage(message) || message.kind != MessageKind::Quit)
        return false;
    exitCode = message.wParam;
    return true;
}

TEST(WindowProcedure, CloseAndEscapePostQuitWithExitCodeZero)
{
    const Message requests[] = {
        {nullptr, MessageKind::Close, 0, 0, 0},
        {nullptr, MessageKind::KeyDown, 0, platform::keyEscape, 0},
    };
    for (const Message& request : requests) {
        EXPECT_EQ(windowProcedure(request), 0);
        uintptr_t exitCode = 99;
        ASSERT_TRUE(takeQuit(exitCode)) << "kind " << static_cast<int>(request.kind);
        EXPECT_EQ(exitCode, 0u);
    }
}

TEST(WindowProcedure, OtherKeysAndLifecycleMessagesAnswerZeroAndPostNothing)
{
    const Message messages[] = {
        {nullptr, MessageKind::Create, 0, 0, 0},     {nullptr, MessageKind::Destroy, 0, 0, 0},
        {nullptr, MessageKind::KeyDown, 0, 'A', 0},  {nullptr, MessageKind::KeyDown, 0, ' ', 0},
        {nullptr, MessageKind::KeyDown, 0, 0x0D, 0}, {nullptr, MessageKind::KeyDown, 0, 0x1B + 1, 0},
    };
    for (const Message& message : messages) {
        EXPECT_EQ(windowProcedure(message), 0);
        uintptr_t exitCode = 0;
        EXPECT_FALSE(takeQuit(exitCode)) << "kind " << static_cast<int>(message.kind) << " key " << message.wParam;
    }
}

}  // namespace
}  // namespace qz5m::shell
