// The one way every tool writes an output, so that no output ever destroys
// a user's file:
//
// - "-" is standard output.
// - A device, a named pipe or a socket (anything that exists and is not a
//   regular file or a directory) is written through, never replaced.
// - A regular file, or a name not yet taken, is written under a temporary
//   name in the same directory and renamed into place on success; on any
//   failure, or a signal that ends the tool, the temporary file is removed.
//   The replaced file's permissions carry over.
// - A symbolic link stays a link: the file it leads to (through any chain
//   of links, dangling or not) is the one replaced, beside itself, or
//   written through when it is a device or a pipe.
// - An output that is one of the tool's inputs (the same device and inode,
//   whatever the names) is refused, and so is an existing file that is not
//   of the kind the tool writes, unless forced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace qz5m::tools {

// A kind of file a tool writes, recognised by its first bytes.
struct OutputKind {
    const char* description;  // "a WAV file", for messages
    std::size_t headBytes;    // bytes recognise() needs
    bool (*recognise)(std::span<const uint8_t> head);
};

extern const OutputKind wavFileKind;
extern const OutputKind xmFileKind;

struct OutputRequest {
    std::string path;                 // as the user gave it; "-" is standard output
    const OutputKind* kind = nullptr;  // none: any existing regular file may be replaced
    bool force = false;               // replace an existing file of another kind
    std::vector<std::string> inputs;  // files the tool reads, never written over
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless committed.
    ~OutputFile();

    // Checks the request and opens the stream to write; false with a
    // one-line message naming the output as given.
    bool open(const OutputRequest& request, std::string& error);
    std::FILE* stream() const { return file_; }
    bool toStandardOutput() const { return mode_ == Mode::standardOutput; }
    // Writes to the stream, keeping the reason of a failure for commit.
    bool write(std::span<const uint8_t> bytes);

    // Flushes and closes the stream and, for a file, renames it into
    // place. False with a message (and the temporary file removed) when any
    // write failed.
    bool commit(std::string& error);

private:
    enum class Mode { closed, standardOutput, direct, replacing };

    void discard();
    bool failure(std::string& error, int code);

    Mode mode_ = Mode::closed;
    std::FILE* file_ = nullptr;
    std::string path_;        // as given, for messages
    std::string target_;      // the file replaced, links followed
    std::string temporary_;
    int writeErrno_ = 0;
};

// Writes bytes as one whole output.
bool writeOutput(const OutputRequest& request, std::span<const uint8_t> bytes, std::string& error);

// Whether "-" would put the output on a terminal.
bool outputIsTerminal(const std::string& path);

}  // namespace qz5m::tools
