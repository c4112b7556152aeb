#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "termination.h"
#include "terminal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qz5m::tools {

namespace fs = std::filesystem;

namespace {

constexpr int longestLinkChain = 40;  // as the system's own limit on links followed
constexpr int temporaryNameTries = 100;

bool isWav(std::span<const uint8_t> head)
{
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

bool isXm(std::span<const uint8_t> head)
{
    return head.size() >= 17 && std::memcmp(head.data(), "Extended Module: ", 17) == 0;
}

long processId()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

// Creates a file that did not exist, for writing.
std::FILE* createExclusive(const std::string& path)
{
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
#endif
}

// The file a name leads to: itself, or the end of its chain of symbolic
// links (which need not exist).
fs::path followLinks(const fs::path& given, std::error_code& code)
{
    fs::path at = given;
    for (int k = 0; k < longestLinkChain; ++k) {
        const fs::file_status status = fs::symlink_status(at, code);
        if (code && !fs::exists(status) && status.type() == fs::file_type::not_found)
            code.clear();  // a name not yet taken: the file to create
        if (code || !fs::is_symlink(status))
            return at;
        const fs::path next = fs::read_symlink(at, code);
        if (code)
            return at;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    code = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return at;
}

// Whether the existing file starts as the kind says; false when it cannot
// be read.
bool holdsKind(const fs::path& file, const OutputKind& kind)
{
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    if (!in)
        return false;
    std::vector<uint8_t> head(kind.headBytes);
    head.resize(std::fread(head.data(), 1, head.size(), in));
    std::fclose(in);
    return kind.recognise(head);
}

}  // namespace

const OutputKind wavFileKind{"a WAV file", 12, &isWav};
const OutputKind xmFileKind{"an XM file", 17, &isXm};

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard()
{
    if (file_ && mode_ != Mode::standardOutput)
        std::fclose(file_);
    file_ = nullptr;
    if (mode_ == Mode::replacing) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        releaseFile(temporary_);
    }
    mode_ = Mode::closed;
}

bool OutputFile::failure(std::string& error, int code)
{
    error = "cannot write '" + path_ + "': " + std::strerror(code);
    discard();
    return false;
}

bool OutputFile::open(const OutputRequest& request, std::string& error)
{
    discard();
    writeErrno_ = 0;
    path_ = request.path;
    if (path_ == "-") {
        useBinaryMode(stdout);
        file_ = stdout;
        mode_ = Mode::standardOutput;
        return true;
    }
    if (path_.empty())
        return failure(error, ENOENT);
    if (path_.back() == '/')
        return failure(error, EISDIR);

    std::error_code code;
    const fs::path given(path_);
    const fs::file_status status = fs::status(given, code);
    const bool exists = fs::exists(status);
    if (exists) {
        for (const std::string& input : request.inputs) {
            std::error_code ignored;
            if (fs::equivalent(input, given, ignored)) {
                error = "'" + path_ + "' is " + (input == path_ ? "the input" : "the input '" + input + "'") +
                        "; the output must go elsewhere";
                return false;
            }
        }
        if (fs::is_directory(status))
            return failure(error, EISDIR);
        if (!fs::is_regular_file(status)) {
            // A device, a pipe or a socket: replacing it would destroy it.
            file_ = std::fopen(path_.c_str(), "wb");
            if (!file_)
                return failure(error, errno);
            mode_ = Mode::direct;
            return true;
        }
        if (request.kind && !request.force && fs::file_size(given, code) > 0 && !holdsKind(given, *request.kind)) {
            error = "'" + path_ + "' exists and is not " + request.kind->description + "; give --force to replace it";
            return false;
        }
    }

    const fs::path target = followLinks(given, code);
    if (code) {
        error = "cannot write '" + path_ + "': " + code.message();
        return false;
    }
    target_ = target.string();
    for (int attempt = 0; attempt < temporaryNameTries && !file_; ++attempt) {
        temporary_ = target_ + ".part-" + std::to_string(processId()) + (attempt ? "-" + std::to_string(attempt) : "");
        // Protected before it exists, so that no signal can leave it; the
        // name holds this process's id, so nothing else goes with it.
        protectFile(temporary_);
        file_ = createExclusive(temporary_);
        if (!file_) {
            const int reason = errno;
            releaseFile(temporary_);
            if (reason != EEXIST)
                return failure(error, reason);
        }
    }
    if (!file_)
        return failure(error, EEXIST);
    mode_ = Mode::replacing;
    if (exists) {
        std::error_code ignored;
        fs::permissions(temporary_, fs::status(target, ignored).permissions(), ignored);
    }
    return true;
}

bool OutputFile::write(std::span<const uint8_t> bytes)
{
    if (!file_)
        return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size())
        return true;
    if (writeErrno_ == 0)
        writeErrno_ = errno ? errno : EIO;
    return false;
}

bool OutputFile::commit(std::string& error)
{
    if (mode_ == Mode::closed || !file_)
        return failure(error, EBADF);
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0 && writeErrno_ == 0;
    int reason = writeErrno_ ? writeErrno_ : errno ? errno : EIO;
    if (mode_ == Mode::standardOutput) {
        file_ = nullptr;
        mode_ = Mode::closed;
        if (!flushed) {
            error = "cannot write to standard output: " + std::string(std::strerror(reason));
            return false;
        }
        return true;
    }
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (flushed && !closed)
        reason = errno ? errno : EIO;
    if (!flushed || !closed)
        return failure(error, reason);
    if (mode_ == Mode::replacing) {
        std::error_code code;
        fs::rename(temporary_, target_, code);
        if (code) {
            error = "cannot write '" + path_ + "': " + code.message();
            discard();
            return false;
        }
        releaseFile(temporary_);
    }
    mode_ = Mode::closed;
    return true;
}

bool writeOutput(const OutputRequest& request, std::span<const uint8_t> bytes, std::string& error)
{
    OutputFile output;
    if (!output.open(request, error))
        return false;
    output.write(bytes);
    return output.commit(error);
}

bool outputIsTerminal(const std::string& path) { return path == "-" && isTerminal(stdout); }

}  // namespace qz5m::tools
