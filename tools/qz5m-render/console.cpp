#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qz5m::render {

namespace {

// The temporary file to remove when a signal ends the process: a fixed
// buffer, since the handler may only do async-signal-safe work.
char pendingPath[4096];
volatile std::sig_atomic_t pendingSet = 0;

extern "C" void removePendingAndExit(int)
{
    if (pendingSet) {
#ifdef _WIN32
        _unlink(pendingPath);
#else
        unlink(pendingPath);
#endif
    }
    std::_Exit(130);
}

void watchSignals(bool on)
{
    const auto handler = on ? &removePendingAndExit : SIG_DFL;
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

long processId()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace

bool isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

void useBinaryMode([[maybe_unused]] std::FILE* stream)
{
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

PendingFile::PendingFile(std::string finalPath)
    : finalPath_(std::move(finalPath)), temporaryPath_(finalPath_ + ".part-" + std::to_string(processId()))
{
    if (temporaryPath_.size() < sizeof pendingPath) {
        std::memcpy(pendingPath, temporaryPath_.c_str(), temporaryPath_.size() + 1);
        pendingSet = 1;
    }
    watchSignals(true);
}

PendingFile::~PendingFile()
{
    watchSignals(false);
    pendingSet = 0;
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporaryPath_, ignored);
    }
}

bool PendingFile::commit(std::string& error)
{
    std::error_code code;
    std::filesystem::rename(temporaryPath_, finalPath_, code);
    if (code) {
        error = "cannot write '" + finalPath_ + "': " + code.message();
        return false;
    }
    committed_ = true;
    pendingSet = 0;
    return true;
}

}  // namespace qz5m::render
