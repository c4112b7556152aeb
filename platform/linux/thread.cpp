// Placeholder: threads are not available yet.
#include "platform/thread.h"

namespace qz5m::platform {

ThreadHandle createTimeCriticalThread(ThreadEntry) { return nullptr; }
void joinThread(ThreadHandle) {}
void sleepMilliseconds(uint32_t) {}

}  // namespace qz5m::platform
