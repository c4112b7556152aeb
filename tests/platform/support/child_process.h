// A program run by a test: started with extra environment settings, its
// standard error kept, waited for with a deadline, killed if still running
// when the test ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace qz5m::testing {

struct EnvironmentChange {
    std::string name;
    std::string value;  // the variable is removed when unset is true
    bool unset = false;
};

// Makes the changes in this process's own environment.
void applyEnvironment(const std::vector<EnvironmentChange>& environment);

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // False (with the reason in error) when the program could not start.
    bool start(const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment,
               std::string& error);
    bool running();
    // True when it ended within the time; then exitStatus() tells how.
    bool waitForExit(int timeoutMilliseconds);
    // The exit code, or -1 when it was ended by a signal.
    int exitCode() const { return exitCode_; }
    std::string errorOutput() const;
    pid_t pid() const { return pid_; }
    void kill();

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string errorFile_;
};

// Runs a helper program to its end; false when it fails or overruns.
bool runToEnd(const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment,
              int timeoutMilliseconds);

}  // namespace qz5m::testing
