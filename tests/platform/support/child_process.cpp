/*
 * Starts a program in a forked child with standard input and output on /dev/null and standard
 * error in a temporary file, then follows it by polling waitpid. running() is the one place that
 * reaps the child and records its exit code, and waitForExit, kill and the destructor all go
 * through it, so once exited_ is set the pid is never waited on again. The destructor kills a
 * child that is still running and deletes the error file.
 */
#include "tests/platform/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qz5m::testing {

namespace {

// How often waitForExit checks the child again.
constexpr auto pollInterval = std::chrono::milliseconds(10);

}  // namespace

ChildProcess::~ChildProcess()
{
    kill();
    if (!errorFile_.empty())
        ::unlink(errorFile_.c_str());
}

void applyEnvironment(const std::vector<EnvironmentChange>& environment)
{
    for (const auto& change : environment) {
        if (change.unset)
            ::unsetenv(change.name.c_str());
        else
            ::setenv(change.name.c_str(), change.value.c_str(), 1);
    }
}

bool ChildProcess::start(const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment,
                         std::string& error)
{
    char errorPath[] = "/tmp/qz5m-test-stderr-XXXXXX";
    // mkstemp replaces the XXXXXX with a unique name and opens that file; the child gets this
    // descriptor as its standard error, so errorOutput can read the file after the child ends.
    const int errorFd = ::mkstemp(errorPath);
    if (errorFd < 0) {
        error = "cannot make a file for standard error";
        return false;
    }
    errorFile_ = errorPath;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(errorFd);
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // A test that crashes must not leave its X server or program behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // PR_SET_PDEATHSIG only covers a parent that dies after the call; if the parent is already
        // gone, the parent id no longer matches and the child leaves at once.
        if (::getppid() != parent)
            ::_exit(127);
        applyEnvironment(environment);
        const int nullFd = ::open("/dev/null", O_RDWR);
        ::dup2(nullFd, STDIN_FILENO);
        ::dup2(nullFd, STDOUT_FILENO);
        ::dup2(errorFd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errorFd);
    pid_ = pid;
    return true;
}

bool ChildProcess::running()
{
    if (pid_ < 0 || exited_)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0)
        return true;
    exited_ = true;
    // done is -1 when the wait itself fails, and that case, like a death by signal, gives -1; a
    // failed execvp shows up as exit code 127.
    exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

bool ChildProcess::waitForExit(int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    // Also false when start never succeeded, because running() then returns false at once.
    return pid_ >= 0;
}

std::string ChildProcess::errorOutput() const
{
    std::ifstream file(errorFile_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void ChildProcess::kill()
{
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        exitCode_ = -1;
    }
}

bool runToEnd(const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment,
              int timeoutMilliseconds)
{
    ChildProcess process;
    std::string error;
    // Each step short-circuits: a program that does not start, overruns and is killed by the
    // destructor, or exits nonzero gives false.
    return process.start(arguments, environment, error) && process.waitForExit(timeoutMilliseconds)
           && process.exitCode() == 0;
}

}  // namespace qz5m::testing
