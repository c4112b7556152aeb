/*
 * Watches one file for changes. On Linux it uses one inotify descriptor with a watch on the folder
 * of the name as given and, while that name is a symbolic link, another on the folder of the file
 * it leads to. Each event is matched to a watch by descriptor and file name. Elsewhere, or when
 * inotify cannot be set up, changed() compares the file's time and size with those of its previous
 * call. The constructor takes the first stamp before any watch, and watchTarget() runs again after
 * any event under the link's own name.
 */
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
// Written and closed, moved in under the name (a save that renames a new
// file over the old one), made anew (a link pointed elsewhere), removed or
// moved away.
constexpr uint32_t watchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr std::size_t eventBufferBytes = 4096;
#endif

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    // A bare name such as "song.xm" has no parent path, so its folder is the current one.
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

FileWatch::FileWatch(const std::string& path, Method method) : path_(path)
{
    last_ = stamp();
#if defined(__linux__)
    if (method == Method::native) {
        notifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notifyFd_ >= 0)
            given_ = watchFolderOf(path_);
        // Without the folder watch no event could name the file, so the descriptor is closed and
        // changed() polls instead.
        if (notifyFd_ >= 0 && given_.descriptor < 0) {
            close(notifyFd_);
            notifyFd_ = -1;
        }
        if (notifyFd_ >= 0)
            watchTarget();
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

FileWatch::Watched FileWatch::watchFolderOf(const std::filesystem::path& file)
{
    Watched watched;
    watched.name = file.filename().string();
#if defined(__linux__)
    watched.descriptor = inotify_add_watch(notifyFd_, folderOf(file).string().c_str(), watchedEvents);
#endif
    return watched;
}

void FileWatch::watchTarget()
{
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::is_symlink(std::filesystem::symlink_status(path_, error))
            ? std::filesystem::weakly_canonical(path_, error)
            : std::filesystem::path();
    // Still no link, or the same target: the watch already held is kept.
    if (target == targetPath_)
        return;
#if defined(__linux__)
    // A folder watched once (inotify gives the same descriptor for it) stays
    // watched while the name as given is in it.
    if (target_.descriptor >= 0 && target_.descriptor != given_.descriptor)
        inotify_rm_watch(notifyFd_, target_.descriptor);
#endif
    targetPath_ = target;
    target_ = target.empty() ? Watched{} : watchFolderOf(target);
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
        bool linkChanged = false;
        alignas(inotify_event) char buffer[eventBufferBytes];
        for (;;) {
            const ssize_t got = read(notifyFd_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            // Each record is a fixed header followed by len bytes of name, padded with nulls, so
            // the name compares as a C string.
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof(inotify_event);
                // An event under the given name may mean the link itself was replaced, so the
                // target is looked up again after the whole batch.
                if (event.len > 0 && event.wd == given_.descriptor && given_.name == name)
                    seen = linkChanged = true;
                if (event.len > 0 && event.wd == target_.descriptor && target_.name == name)
                    seen = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
        if (linkChanged)
            watchTarget();
        return seen;
    }
#endif
    // A stamp of a missing file is all defaults, so two looks that both find it missing compare
    // equal and report no change.
    const Stamp now = stamp();
    if (now == last_)
        return false;
    last_ = now;
    return true;
}

}  // namespace qz5m::tools
