/*
 * Writes a tool's output to standard output, straight into an existing device, pipe or socket, or
 * through a temporary file beside the final target that commit() renames over it. With the
 * temporary file, a failed or abandoned write leaves any earlier file as it was. open() refuses an
 * output that is one of the inputs, a folder, or an existing regular file whyKept() finds reason
 * to keep. It then follows symbolic links so that the rename replaces the file at the end of the
 * chain and not the link. Each temporary name passes through protectFile() before it is created
 * and through releaseFile() after its rename or removal.
 */
#include "output_file.h"

#include "module/song_text.h"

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
// The longest file name most file systems take, in bytes.
constexpr std::size_t longestFileName = 255;

bool isWav(std::span<const uint8_t> head)
{
    // RIFF at the start and WAVE at bytes 8 to 11; the size field between them is not checked.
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
    // O_EXCL fails with EEXIST when the name is taken, which open() answers by trying the next
    // name; the umask narrows mode 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
#endif
}

// The name of the temporary file beside target: its name and the suffix,
// the name cut short where both would be too long for a file name (at a
// character's start, so that the name stays readable).
std::string temporaryName(const fs::path& target, const std::string& suffix)
{
    const std::string name = target.filename().string();
    // Example: with the suffix ".part-1234" (10 bytes), a 250-byte name makes 260, too long, so at
    // most 245 bytes of the name are kept.
    if (name.size() + suffix.size() <= longestFileName)
        return target.string() + suffix;
    std::size_t keep = longestFileName - suffix.size();
    // Steps back while name[keep] is a UTF-8 continuation byte (10xxxxxx), so the cut falls just
    // before a character's first byte.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return (target.parent_path() / (name.substr(0, keep) + suffix)).string();
}

// The file a name leads to: itself, or the end of its chain of symbolic
// links (which need not exist).
fs::path followLinks(const fs::path& given, std::error_code& code)
{
    fs::path at = given;
    for (int k = 0; k < longestLinkChain; ++k) {
        const fs::file_status status = fs::symlink_status(at, code);
        // A missing name comes back as not_found with an error; the error is cleared because the
        // end of the chain may be the file to create.
        if (code && !fs::exists(status) && status.type() == fs::file_type::not_found)
            code.clear();  // a name not yet taken: the file to create
        if (code || !fs::is_symlink(status))
            return at;
        const fs::path next = fs::read_symlink(at, code);
        if (code)
            return at;
        // A relative link is read against the folder that holds the link.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    code = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return at;
}

std::string xmSongName(std::span<const uint8_t> head) { return fixedWidthText(head, 17, 20); }

// The first bytes of an existing file; fewer (none) when it cannot be read.
std::vector<uint8_t> readHead(const fs::path& file, std::size_t bytes)
{
    std::vector<uint8_t> head(bytes);
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    // Keeps only what fread got, none when the file could not be opened.
    head.resize(in ? std::fread(head.data(), 1, head.size(), in) : 0);
    if (in)
        std::fclose(in);
    return head;
}

// Whether the file may not be written by this process, as its permissions
// say (for the superuser too, who could write it all the same).
bool isReadOnly(const fs::path& file)
{
    std::error_code code;
    const fs::perms permissions = fs::status(file, code).permissions();
    // A status that cannot be read does not count as read-only, leaving any failure to the write
    // itself.
    if (code)
        return false;
    constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
#ifdef _WIN32
    return (permissions & anyWrite) == fs::perms::none;
#else
    // access() also catches a file with write bits that this user still may not write.
    return (permissions & anyWrite) == fs::perms::none || ::access(file.c_str(), W_OK) != 0;
#endif
}

// Why an existing regular file stays unless forced; empty when it may be
// replaced.
std::string whyKept(const fs::path& file, const std::string& shown, const OutputRequest& request)
{
    if (request.force)
        return {};
    const std::string giveForce = "; give --force to replace it";
    std::error_code code;
    const std::uintmax_t size = fs::file_size(file, code);
    // Content is checked only with a kind given and a non-empty file of known size; otherwise only
    // permissions decide.
    if (request.kind && !code && size > 0) {
        const OutputKind& kind = *request.kind;
        const std::vector<uint8_t> head = readHead(file, kind.headBytes);
        if (!kind.recognise(head))
            return "'" + shown + "' exists and is not " + kind.description + giveForce;
        if (request.replacing == Replacing::never)
            return "'" + shown + "' exists" + giveForce;
        if (request.replacing == Replacing::sameName && kind.nameOf) {
            const std::string name = kind.nameOf(head);
            // The song name in the existing file is compared with the one nameOf finds in
            // request.head.
            if (name != kind.nameOf(request.head))
                return "'" + shown + "' holds another " + kind.content +
                       (name.empty() ? std::string(", without a name") : ", '" + printable(name) + "'") + giveForce;
        }
    }
    if (isReadOnly(file))
        return "'" + shown + "' is read-only" + giveForce;
    return {};
}

}  // namespace

// Head sizes are what each recogniser reads: 12 bytes for RIFF/WAVE, and 37 for XM's 17-byte
// signature plus its 20-byte song name.
const OutputKind wavFileKind{"a WAV file", "recording", 12, &isWav};
const OutputKind xmFileKind{"an XM file", "song", 37, &isXm, &xmSongName};

std::string fixedWidthText(std::span<const uint8_t> bytes, std::size_t offset, std::size_t length)
{
    return song::fixedWidthText(bytes, offset, length);
}

OutputFile::~OutputFile() { discard(); }

// Serves the destructor, failure() and a fresh open(); after it the object is closed, with no
// temporary left on disk.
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
        // Standard output is never closed here; commit() only flushes it.
        useBinaryMode(stdout);
        file_ = stdout;
        mode_ = Mode::standardOutput;
        return true;
    }
    if (path_.empty())
        return failure(error, ENOENT);
    // A trailing slash names a folder, whatever exists there.
    if (path_.back() == '/')
        return failure(error, EISDIR);

    std::error_code code;
    const fs::path given(path_);
    const fs::file_status status = fs::status(given, code);
    const bool exists = fs::exists(status);
    if (exists) {
        for (const std::string& input : request.inputs) {
            std::error_code ignored;
            // Compares the files themselves, so the same file under another name or link is
            // caught; an input that does not exist gives no match.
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
        if (std::string kept = whyKept(given, path_, request); !kept.empty()) {
            error = std::move(kept);
            return false;
        }
    }

    // followLinks assigns code anew, replacing any error left by the status call above.
    const fs::path target = followLinks(given, code);
    if (code) {
        error = "cannot write '" + path_ + "': " + code.message();
        return false;
    }
    target_ = target.string();
    // Names run .part-PID, then .part-PID-1 up to -99; only EEXIST moves on to the next name.
    for (int attempt = 0; attempt < temporaryNameTries && !file_; ++attempt) {
        temporary_ = temporaryName(target, ".part-" + std::to_string(processId()) +
                                               (attempt ? "-" + std::to_string(attempt) : ""));
        // Protected before it exists, so that no signal can leave it; the
        // name holds this process's id, so nothing else goes with it.
        if (!protectFile(temporary_))
            return failure(error, ENOMEM);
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
        // The new file takes the permissions of the one it replaces; if that fails it keeps those
        // given at creation.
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
    // Keeps the first failure's errno, or EIO where fwrite set none, for commit() to report.
    if (writeErrno_ == 0)
        writeErrno_ = errno ? errno : EIO;
    return false;
}

bool OutputFile::commit(std::string& error)
{
    if (mode_ == Mode::closed || !file_)
        return failure(error, EBADF);
    errno = 0;
    // Flushing pushes out buffered bytes, so a write error held back by stdio shows here too.
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0 && writeErrno_ == 0;
    // Prefers the error write() recorded, then one from the flush, then EIO.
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
    // An error from fclose is used only when the flush went well, so the first cause stays the one
    // reported.
    if (flushed && !closed)
        reason = errno ? errno : EIO;
    if (!flushed || !closed)
        return failure(error, reason);
    if (mode_ == Mode::replacing) {
        std::error_code code;
        // On failure discard() removes the temporary and the earlier file remains as it was.
        fs::rename(temporary_, target_, code);
        if (code) {
            error = "cannot write '" + path_ + "': " + code.message();
            discard();
            return false;
        }
        // The temporary name now belongs to the target, so its protection is released.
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
    // The result is not checked here because commit() reports any error that write() recorded.
    output.write(bytes);
    return output.commit(error);
}

bool outputIsTerminal(const std::string& path) { return path == "-" && isTerminal(stdout); }

}  // namespace qz5m::tools
