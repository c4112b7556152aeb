// What the tool needs of the process around it: whether a stream is a
// terminal, binary standard output, and files that appear only complete.
#pragma once

#include <cstdio>
#include <string>

namespace qz5m::render {

bool isTerminal(std::FILE* stream);

// Standard output carries bytes as they are (a no-op on POSIX systems).
void useBinaryMode(std::FILE* stream);

// A file written under a temporary name beside its final one and renamed
// when complete, so that a failure or an interruption never leaves a
// partial file under the final name. Until commit, Ctrl-C or a termination
// signal removes the temporary file and ends the process (exit 130).
//
// A final name that exists and is not a regular file (a device such as
// /dev/null, a named pipe) is written directly: renaming over it would
// replace it. A symbolic link is followed, so the file it names is the one
// replaced.
class PendingFile {
public:
    explicit PendingFile(std::string finalPath);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PendingFile();

    // Where to write: the temporary file, or the final name when it is
    // written directly.
    const std::string& writePath() const { return writePath_; }
    const std::string& finalPath() const { return finalPath_; }
    bool direct() const { return direct_; }

    // Renames the temporary file to the final name; false with a message.
    bool commit(std::string& error);

private:
    std::string finalPath_;
    std::string targetPath_;  // the final name, through any symbolic link
    std::string writePath_;
    bool direct_ = false;
    bool committed_ = false;
};

}  // namespace qz5m::render
