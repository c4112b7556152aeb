/*
 * Keeps output files from appearing half written. PendingFile either writes straight to a target
 * that exists but is neither a regular file nor a directory, or picks a temporary name beside the
 * target. It copies that name into a fixed buffer read by a SIGINT and SIGTERM handler, then
 * either renames the file over the target in commit or removes it in the destructor. isTerminal
 * and useBinaryMode cover the platform differences around standard streams.
 */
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
// Raised only once pendingPath holds a complete, terminated path, so the handler never unlinks a
// half-copied name.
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
    // _Exit skips atexit handlers and stream flushing, neither of which may run inside a signal
    // handler.
    std::_Exit(130);
}

void watchSignals(bool on)
{
    // Turning watching off puts back the default action, so a later signal ends the process
    // without touching any file.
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

PendingFile::PendingFile(std::string finalPath) : finalPath_(std::move(finalPath))
{
    namespace fs = std::filesystem;
    std::error_code code;
    std::string target = finalPath_;
    if (fs::is_symlink(target, code)) {
        const fs::path resolved = fs::weakly_canonical(target, code);
        if (!code)
            target = resolved.string();
    }
    const fs::file_status status = fs::status(target, code);
    // A missing target or a regular file goes through a temporary file. Only an existing
    // non-regular, non-directory target is written in place, with no signal handling.
    direct_ = fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
    if (direct_) {
        writePath_ = finalPath_;
        return;
    }
    targetPath_ = target;
    // The process id keeps concurrent runs apart. For example, "out.wav" in process 4321 is
    // written as "out.wav.part-4321".
    writePath_ = target + ".part-" + std::to_string(processId());
    // A path too long for the buffer is still written under the temporary name, but the handler
    // cannot remove it.
    if (writePath_.size() < sizeof pendingPath) {
        std::memcpy(pendingPath, writePath_.c_str(), writePath_.size() + 1);
        pendingSet = 1;
    }
    watchSignals(true);
}

PendingFile::~PendingFile()
{
    if (direct_)
        return;
    // Handlers go first, then the flag, so no signal can arrive between the two with a handler
    // still installed.
    watchSignals(false);
    pendingSet = 0;
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(writePath_, ignored);
    }
}

bool PendingFile::commit(std::string& error)
{
    if (direct_)
        return true;
    std::error_code code;
    // targetPath_ is the resolved file, so a symbolic link stays in place and the file it names is
    // replaced.
    std::filesystem::rename(writePath_, targetPath_, code);
    if (code) {
        error = "cannot write '" + finalPath_ + "': " + code.message();
        return false;
    }
    committed_ = true;
    pendingSet = 0;
    return true;
}

}  // namespace qz5m::render
