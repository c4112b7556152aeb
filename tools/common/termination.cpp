#include "termination.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tool_conventions.h"

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace qz5m::tools {

namespace {

// What the handler may read: a list that only ever grows, of entries
// that are reused and never freed, and plain flags, since it may do only
// async-signal-safe work (unlink, write, _exit) and may run on any thread
// while the main thread adds or releases a file.
struct ProtectedFile {
    enum State : int { unused, filling, protecting };
    std::atomic<int> state{unused};
    std::size_t capacity = 0;  // of path, with its terminating NUL
    char* path = nullptr;
    ProtectedFile* next = nullptr;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<ProtectedFile*>::is_always_lock_free,
              "read from a signal handler");

// Room for a usual path, so that an entry serves the next file too.
constexpr std::size_t usualPathCapacity = 256;

std::atomic<ProtectedFile*> protectedFiles{nullptr};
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
    for (ProtectedFile* file = protectedFiles.load(); file; file = file->next)
        if (file->state.load() == ProtectedFile::protecting)
            removeFile(file->path);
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
    // An entry released earlier, if one is long enough ...
    for (ProtectedFile* file = protectedFiles.load(); file; file = file->next) {
        int expected = ProtectedFile::unused;
        if (file->capacity <= path.size() || !file->state.compare_exchange_strong(expected, ProtectedFile::filling))
            continue;
        std::memcpy(file->path, path.c_str(), path.size() + 1);
        file->state.store(ProtectedFile::protecting);
        return true;
    }
    // ... or a new one, complete before the handler can reach it.
    auto* file = new (std::nothrow) ProtectedFile;
    const std::size_t capacity = std::max(path.size() + 1, usualPathCapacity);
    char* text = file ? new (std::nothrow) char[capacity] : nullptr;
    if (!text) {
        delete file;
        return false;
    }
    std::memcpy(text, path.c_str(), path.size() + 1);
    file->capacity = capacity;
    file->path = text;
    file->state.store(ProtectedFile::protecting);
    file->next = protectedFiles.load();
    while (!protectedFiles.compare_exchange_weak(file->next, file)) {
    }
    return true;
}

void releaseFile(const std::string& path)
{
    for (ProtectedFile* file = protectedFiles.load(); file; file = file->next) {
        if (file->state.load() == ProtectedFile::protecting && path == file->path) {
            file->state.store(ProtectedFile::unused);
            return;
        }
    }
}

void setOpenTerminalLine(int fd) { openLineFd = fd; }

}  // namespace qz5m::tools
