#include "shell/main_routine.h"

#include "platform/gl.h"
#include "shell/frame.h"
#include "shell/music_startup.h"
#include "shell/shell_state.h"
#include "shell/text_overlay.h"
#include "shell/window_context.h"

namespace qz5m::shell {

namespace {

constexpr const char* windowTitle = "QZ5M engine";

// Never waits: messages are handled as they come, and every pass that
// finds the queue empty shows the frame drawn last time and draws the next.
void messageLoop()
{
    while (shellState.quitFlag == 0) {
        platform::Message message;
        if (platform::peekMessage(message)) {
            shellState.lastMessage = message;
            if (message.kind == platform::MessageKind::Quit) {
                shellState.quitFlag = 1;
                break;
            }
            platform::translateMessage(message);
            platform::dispatchMessage(message);
        } else {
            platform::gl::flush();
            platform::swapBuffers(windowContext.deviceContext);
            drawFrame();
        }
    }
}

void run()
{
    startMusic();
    buildFont(windowContext.deviceContext);
    messageLoop();
}

}  // namespace

int mainRoutine()
{
    if (!createWindow(windowTitle, static_cast<int>(shellState.screenWidth), static_cast<int>(shellState.screenHeight),
                      shellState.colourDepth))
        return 0;
    run();
    killWindow();
    deleteFont();
    return static_cast<int>(shellState.lastMessage.wParam);
}

}  // namespace qz5m::shell
