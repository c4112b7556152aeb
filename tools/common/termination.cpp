#include "termination.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tool_conventions.h"

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace qz5m::tools {

namespace {

// What the handler may read: fixed buffers and flags, since it may do only
// async-signal-safe work (unlink, write, _exit).
constexpr int protectedSlots = 4;
constexpr std::size_t pathCapacity = 4096;
char protectedPaths[protectedSlots][pathCapacity];
volatile std::sig_atomic_t protectedInUse[protectedSlots] = {};
volatile std::sig_atomic_t openLineFd = -1;
volatile std::sig_atomic_t caughtSignal = 0;

constexpr int handledSignals[] = {
    SIGINT, SIGTERM,
#ifdef _WIN32
    SIGBREAK,
#else
    SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#endif
};

void removeFile(const char* path)
{
#ifdef _WIN32
    _unlink(path);
#else
    unlink(path);
#endif
}

void endOpenLine()
{
    const int fd = openLineFd;
    if (fd < 0)
        return;
#ifdef _WIN32
    [[maybe_unused]] const int written = _write(fd, "\n", 1);
#else
    [[maybe_unused]] const ssize_t written = write(fd, "\n", 1);
#endif
}

extern "C" void exitOnSignal(int signal)
{
    for (int k = 0; k < protectedSlots; ++k)
        if (protectedInUse[k])
            removeFile(protectedPaths[k]);
    endOpenLine();
    std::_Exit(exitSignalBase + signal);
}

extern "C" void rememberSignal(int signal)
{
    if (caughtSignal == 0)
        caughtSignal = signal;
#ifdef _WIN32
    // The C run-time resets the handler before calling it.
    std::signal(signal, &rememberSignal);
#endif
}

void install(int signal, void (*handler)(int))
{
#ifdef _WIN32
    const auto previous = std::signal(signal, handler);
    if (previous == SIG_IGN)
        std::signal(signal, SIG_IGN);
#else
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Every handled signal is held while a handler runs: one cleanup only.
    for (const int other : handledSignals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
#endif
}

}  // namespace

void handleTerminationSignals(OnTermination mode)
{
    for (const int signal : handledSignals)
        install(signal, mode == OnTermination::exitNow ? &exitOnSignal : &rememberSignal);
}

int terminationSignal() { return caughtSignal; }

int exitCodeForSignal(int signal) { return exitSignalBase + signal; }

bool protectFile(const std::string& path)
{
    if (path.size() >= pathCapacity)
        return false;
    for (int k = 0; k < protectedSlots; ++k) {
        if (protectedInUse[k])
            continue;
        std::memcpy(protectedPaths[k], path.c_str(), path.size() + 1);
        protectedInUse[k] = 1;
        return true;
    }
    return false;
}

void releaseFile(const std::string& path)
{
    for (int k = 0; k < protectedSlots; ++k) {
        if (protectedInUse[k] && path == protectedPaths[k]) {
            protectedInUse[k] = 0;
            return;
        }
    }
}

void setOpenTerminalLine(int fd) { openLineFd = fd; }

}  // namespace qz5m::tools
