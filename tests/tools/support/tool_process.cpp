/*
 * Runs a tool as a child process for a test and collects how it ended and what it wrote. start
 * makes two temporary files for standard output and error, sets up a pipe or pseudo-terminal for
 * input when asked, then forks and execs; send and closeInput feed the input; running reaps the
 * child without blocking and latches its status. finish waits up to a deadline, kills the tool if
 * it overruns, and reads the output back from the files, or, with a terminal, from the text
 * drained from the terminal's master side. That text only grows when drainTerminal runs, which
 * happens inside shown, waitToShow and finish. The destructor kills a child still running and
 * deletes both files.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qz5m::tools::testing {

namespace {

// Reads the whole file; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// mkstemp creates the file and its descriptor is closed at once: only the name is kept, and the
// child reopens it by name.
std::string temporaryFile(const char* what)
{
    std::string pattern = std::string("/tmp/qz5m-tool-") + what + "-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

}  // namespace

ToolProcess::~ToolProcess()
{
    if (running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    if (inputFd_ >= 0)
        ::close(inputFd_);
    for (const std::string& file : {outFile_, errFile_})
        if (!file.empty())
            ::unlink(file.c_str());
}

bool ToolProcess::start(const std::vector<std::string>& arguments, const std::string& workingDirectory, Input input,
                        const std::vector<std::string>& environment)
{
    // Both files must already exist before the fork, because the child opens them with O_TRUNC but
    // without O_CREAT.
    outFile_ = temporaryFile("out");
    errFile_ = temporaryFile("err");
    if (outFile_.empty() || errFile_.empty())
        return false;
    int childInput = -1;
    std::string terminalName;
    if (input == Input::pipe) {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        // The child reads from fds[0] and the test keeps fds[1]; the child closes its copy of the
        // write end below, so that closeInput leaves no writer and the tool reads end-of-file.
        childInput = fds[0];
        inputFd_ = fds[1];
    } else if (input == Input::terminal) {
        // O_NOCTTY keeps the master from becoming the test process's own controlling terminal.
        inputFd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (inputFd_ < 0 || ::grantpt(inputFd_) != 0 || ::unlockpt(inputFd_) != 0)
            return false;
        terminalName = ::ptsname(inputFd_);
        terminal_ = true;
        // The size is set on the master before the fork, so the tool sees it from its first query;
        // rows are fixed at 24.
        if (terminalColumns_ > 0) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = static_cast<unsigned short>(terminalColumns_);
            ::ioctl(inputFd_, TIOCSWINSZ, &size);
        }
    }
    // The parent's pid is taken before fork: PR_SET_PDEATHSIG only covers deaths after the prctl
    // call, so a parent that died in between shows up as a different getppid and the child exits
    // with 127.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // Changes apply in the child only, so the test's own environment is untouched.
        for (const std::string& change : environment) {
            const auto equals = change.find('=');
            if (equals == std::string::npos)
                ::unsetenv(change.c_str());
            else
                ::setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
        }
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(127);
        if (terminal_) {
            ::setsid();  // the terminal becomes the tool's controlling one
            const int slave = ::open(terminalName.c_str(), O_RDWR);
            if (slave < 0)
                ::_exit(127);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
        } else {
            // With no pipe, standard input is /dev/null, so a tool that reads input sees
            // end-of-file at once.
            const int in = childInput >= 0 ? childInput : ::open("/dev/null", O_RDONLY);
            ::dup2(in, STDIN_FILENO);
            ::dup2(::open(outFile_.c_str(), O_WRONLY | O_TRUNC), STDOUT_FILENO);
            ::dup2(::open(errFile_.c_str(), O_WRONLY | O_TRUNC), STDERR_FILENO);
        }
        if (inputFd_ >= 0)
            ::close(inputFd_);
        // execv does no PATH search, so the first argument must be the tool's path; 127 is the
        // exit code when exec fails.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent closes its copy of the read end; only the child holds it.
    if (childInput >= 0)
        ::close(childInput);
    pid_ = pid;
    return true;
}

bool ToolProcess::send(const std::string& bytes)
{
    if (inputFd_ < 0)
        return false;
    // A single write call; a short write counts as failure.
    return ::write(inputFd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void ToolProcess::closeInput()
{
    // A terminal's master is left open, since it is also where the tool's output is read;
    // closeInput does nothing then.
    if (inputFd_ >= 0 && !terminal_) {
        ::close(inputFd_);
        inputFd_ = -1;
    }
}

void ToolProcess::interrupt() { sendSignal(SIGINT); }

void ToolProcess::sendSignal(int signal)
{
    if (running())
        ::kill(pid_, signal);
}

// Once waitpid reports anything but "still running", exited_ latches and status_ keeps the final
// status for finish to decode.
bool ToolProcess::running()
{
    if (pid_ < 0 || exited_)
        return false;
    if (::waitpid(pid_, &status_, WNOHANG) == 0)
        return true;
    exited_ = true;
    return false;
}

// Reads everything ready on the master with a zero-timeout poll, in chunks of up to 4096 bytes,
// without ever blocking; finish calls it while waiting so the pseudo-terminal's buffer does not
// fill while the tool is still writing.
void ToolProcess::drainTerminal()
{
    if (!terminal_ || inputFd_ < 0)
        return;
    char buffer[4096];
    for (;;) {
        pollfd ready{inputFd_, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN))
            return;
        const ssize_t got = ::read(inputFd_, buffer, sizeof buffer);
        if (got <= 0)
            return;
        terminalText_.append(buffer, static_cast<size_t>(got));
    }
}

std::string ToolProcess::shown()
{
    drainTerminal();
    return terminalText_;
}

// Polls every 10 ms; when the deadline passes or the tool ends, one last look catches text shown
// just before.
bool ToolProcess::waitToShow(const std::string& text, int timeoutMilliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (shown().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until || !running())
            return shown().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Polls every 5 ms until the tool ends or the deadline passes. For example, with 30000 ms a tool
// still running after 30 s is killed: exitCode stays -1 and signal becomes SIGKILL, taken from the
// waitpid status.
ToolRun ToolProcess::finish(int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    bool overran = false;
    while (running()) {
        drainTerminal();
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            exited_ = true;
            overran = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    drainTerminal();
    ToolRun run;
    if (!overran && pid_ >= 0 && WIFEXITED(status_))
        run.exitCode = WEXITSTATUS(status_);
    if (pid_ >= 0 && WIFSIGNALED(status_))
        run.signal = WTERMSIG(status_);
    // With a terminal, standard error went to the terminal as well, so all output is in out and
    // err is empty.
    run.out = terminal_ ? terminalText_ : slurp(outFile_);
    run.err = terminal_ ? std::string() : slurp(errFile_);
    return run;
}

ToolRun runTool(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                int timeoutMilliseconds, const std::vector<std::string>& environment)
{
    ToolProcess process;
    // If start fails, the default ToolRun comes back: exitCode -1, no signal, empty output.
    if (!process.start(arguments, workingDirectory, Input::nothing, environment))
        return {};
    return process.finish(timeoutMilliseconds);
}

}  // namespace qz5m::tools::testing
