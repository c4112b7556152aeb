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
//   whatever the names) is refused. Unless forced, so is an existing file
//   that is not of the kind the tool writes, one that the request does not
//   replace (an export replaces none; a compiler only its own song), and
//   one that is read-only. An empty file holds nothing to lose.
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
    const char* content;      // what one holds: "song"
    std::size_t headBytes;    // bytes recognise() and nameOf() need
    bool (*recognise)(std::span<const uint8_t> head);
    // What a file of this kind is called inside (a song's name), as stored;
    // null for a kind without a name.
    std::string (*nameOf)(std::span<const uint8_t> head) = nullptr;
};

extern const OutputKind wavFileKind;
extern const OutputKind xmFileKind;

// Which existing file of the kind written a tool may replace unasked.
enum class Replacing {
    sameKind,  // any (a rendering made again)
    sameName,  // one that holds the same work, by the kind's name (a song compiled again after an edit)
    never,     // none (an export)
};

struct OutputRequest {
    std::string path;                  // as the user gave it; "-" is standard output
    const OutputKind* kind = nullptr;  // none: any existing regular file may be replaced
    bool force = false;                // replace an existing file all the same (never an input)
    std::vector<std::string> inputs;   // files the tool reads, never written over
    Replacing replacing = Replacing::sameKind;
    std::span<const uint8_t> head{};   // with sameName: the start of what is written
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

// The text of a fixed-width field of a file's head: up to the first NUL,
// trailing blanks dropped, the bytes as stored.
std::string fixedWidthText(std::span<const uint8_t> bytes, std::size_t offset, std::size_t length);

// Whether "-" would put the output on a terminal.
bool outputIsTerminal(const std::string& path);

}  // namespace qz5m::tools
