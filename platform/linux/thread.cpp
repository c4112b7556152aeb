// Threads over POSIX threads. "Time-critical" becomes the lowest real-time
// priority (above every ordinary thread, below the system's own real-time
// audio threads) when the system grants it, else nice -20 when allowed;
// without either the thread runs at normal priority.
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace qz5m::platform {

struct NativeThread {
    pthread_t thread;
    ThreadEntry entry;
};

namespace {

constexpr int mostFavourableNice = -20;

void raisePriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return;
    // A thread's own nice value; refused without the privilege, which is fine.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), mostFavourableNice);
}

void* runThread(void* argument)
{
    const auto* native = static_cast<NativeThread*>(argument);
    raisePriority();
    native->entry();
    return nullptr;
}

}  // namespace

ThreadHandle createTimeCriticalThread(ThreadEntry entry)
{
    if (!entry)
        return nullptr;
    auto* native = new (std::nothrow) NativeThread{{}, entry};
    if (!native)
        return nullptr;
    if (pthread_create(&native->thread, nullptr, &runThread, native) != 0) {
        delete native;
        return nullptr;
    }
    return native;
}

void joinThread(ThreadHandle thread)
{
    if (!thread)
        return;
    pthread_join(thread->thread, nullptr);
    delete thread;
}

void sleepMilliseconds(uint32_t milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace qz5m::platform
