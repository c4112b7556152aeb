// Threads over kernel32.
#include "platform/thread.h"

#include <windows.h>

namespace qz5m::platform {

namespace {

// Turns the parameter back into the entry function and returns its result as the thread's exit
// code.
DWORD WINAPI threadTrampoline(LPVOID parameter)
{
    return reinterpret_cast<ThreadEntry>(parameter)();
}

}  // namespace

ThreadHandle createTimeCriticalThread(ThreadEntry entry)
{
    if (entry == nullptr) {
        return nullptr;
    }
    HANDLE thread = CreateThread(nullptr, 0, threadTrampoline, reinterpret_cast<LPVOID>(entry), 0, nullptr);
    if (thread == nullptr) {
        return nullptr;
    }
    // The thread starts at once at normal priority and is raised afterwards, so its first
    // instructions may run before the change.
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    return reinterpret_cast<ThreadHandle>(thread);
}

void joinThread(ThreadHandle thread)
{
    if (thread == nullptr) {
        return;
    }
    HANDLE native = reinterpret_cast<HANDLE>(thread);
    // Closing the handle after the wait means each handle can be joined only once.
    WaitForSingleObject(native, INFINITE);
    CloseHandle(native);
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace qz5m::platform
