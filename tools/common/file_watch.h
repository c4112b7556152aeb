// Tells when a file has changed on disk, for a player that reloads a song
// as it is edited. On Linux the system says so (inotify on the file's
// folder, so that a save which replaces the file by renaming a new one over
// it counts as well as one that writes it in place); elsewhere, or when
// that is not to be had, the file's time and size are compared at each
// check. A symbolic link is watched with the file it leads to, which is
// where an editor saves; a link pointed elsewhere is followed anew. The
// file's removal counts as a change too (see exists()).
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

    // Whether the file was written (and closed), replaced, removed, or came
    // back since the last call; never waits. Several saves in between count
    // as one.
    bool changed();
    // Whether the file is there now.
    bool exists() const { return stamp().exists; }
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

    // The watch on a file's folder, for the events under its name.
    struct Watched {
        int descriptor = -1;
        std::string name;
    };
    Watched watchFolderOf(const std::filesystem::path& file);
    // Follows the link anew: the file at its end watched too.
    void watchTarget();

    std::filesystem::path path_;
    int notifyFd_ = -1;
    Watched given_;            // the name as given
    Watched target_;           // the file a link leads to, if any
    std::filesystem::path targetPath_;
    Stamp last_;
};

}  // namespace qz5m::tools
