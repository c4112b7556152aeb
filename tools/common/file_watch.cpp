#include "file_watch.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <cstring>
#include <system_error>

namespace qz5m::tools {

namespace {

#if defined(__linux__)
// Written and closed, or moved in under the name (a save that renames a new
// file over the old one).
constexpr uint32_t watchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::size_t eventBufferBytes = 4096;
#endif

}  // namespace

FileWatch::FileWatch(const std::string& path, Method method) : path_(path)
{
    name_ = path_.filename().string();
    last_ = stamp();
#if defined(__linux__)
    if (method == Method::native) {
        notifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
        if (notifyFd_ >= 0 && inotify_add_watch(notifyFd_, folder.string().c_str(), watchedEvents) < 0) {
            close(notifyFd_);
            notifyFd_ = -1;
        }
    }
#else
    (void)method;
#endif
}

FileWatch::~FileWatch()
{
#if defined(__linux__)
    if (notifyFd_ >= 0)
        close(notifyFd_);
#endif
}

FileWatch::Stamp FileWatch::stamp() const
{
    Stamp s;
    std::error_code error;
    s.time = std::filesystem::last_write_time(path_, error);
    if (error)
        return Stamp{};
    s.size = std::filesystem::file_size(path_, error);
    if (error)
        return Stamp{};
    s.exists = true;
    return s;
}

bool FileWatch::changed()
{
#if defined(__linux__)
    if (notifyFd_ >= 0) {
        bool seen = false;
        alignas(inotify_event) char buffer[eventBufferBytes];
        for (;;) {
            const ssize_t got = read(notifyFd_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof(inotify_event);
                if (event.len > 0 && name_ == name)
                    seen = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
        return seen;
    }
#endif
    const Stamp now = stamp();
    if (now == last_)
        return false;
    last_ = now;
    return now.exists;
}

}  // namespace qz5m::tools
