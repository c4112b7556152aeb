// Tells when a file has changed on disk, for a player that reloads a song
// as it is edited. On Linux the system says so (inotify on the file's
// folder, so that a save which replaces the file by renaming a new one over
// it counts as well as one that writes it in place); elsewhere, or when
// that is not to be had, the file's time and size are compared at each
// check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qz5m::tools {

class FileWatch {
public:
    enum class Method { native, polling };

    explicit FileWatch(const std::string& path, Method method = Method::native);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch();

    // Whether the file was written (and closed), replaced, or came back
    // since the last call; never waits. Several saves in between count as
    // one.
    bool changed();
    // A descriptor that becomes readable when the system reports a change,
    // for a caller that waits on several; -1 when polling.
    int notifyDescriptor() const { return notifyFd_; }
    // The method in use: native falls back to polling where it fails.
    Method method() const { return notifyFd_ >= 0 ? Method::native : Method::polling; }

private:
    struct Stamp {
        bool exists = false;
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;

    std::filesystem::path path_;
    std::string name_;  // the file's name within its folder
    int notifyFd_ = -1;
    Stamp last_;
};

}  // namespace qz5m::tools
