// A tool run by a test: its arguments, extra environment, working folder
// and standard input (nothing, a pipe the test writes into, or a pseudo-
// terminal); standard output and error kept in files (or, with a terminal,
// what it shows). Always waited for with a deadline, and killed if still
// running when the test moves on, so that no test can hang on a tool.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qz5m::tools::testing {

enum class Input {
    nothing,   // /dev/null
    pipe,      // the test writes with send(); closeInput() ends it
    terminal,  // a pseudo-terminal as input, output and error
};

struct ToolRun {
    int exitCode = -1;  // -1: killed by a signal or overran its deadline
    int signal = 0;     // the signal that ended it, if any
    std::string out;    // standard output (with a terminal: all it showed)
    std::string err;
};

class ToolProcess {
public:
    ToolProcess() = default;
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess();

    // environment: "NAME=value" to set, "NAME" alone to remove.
    bool start(const std::vector<std::string>& arguments, const std::string& workingDirectory, Input input,
               const std::vector<std::string>& environment = {});
    // With a terminal: its width in columns, set before start (default: the
    // pseudo-terminal's own, usually 0, which tools read as unknown).
    void setTerminalColumns(int columns) { terminalColumns_ = columns; }
    bool send(const std::string& bytes);
    void closeInput();
    void interrupt();  // SIGINT, as Ctrl-C on a terminal sends it
    void sendSignal(int signal);
    bool running();
    // Waits for the end (killing the tool when the deadline passes) and
    // collects what it wrote.
    ToolRun finish(int timeoutMilliseconds);
    // With a terminal: what it has shown so far.
    std::string shown();
    // With a terminal: waits until it shows text; false when the tool ends
    // or the deadline passes first.
    bool waitToShow(const std::string& text, int timeoutMilliseconds);
    pid_t pid() const { return pid_; }

private:
    void drainTerminal();

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    int inputFd_ = -1;  // pipe's write end or the terminal's master side
    bool terminal_ = false;
    int terminalColumns_ = 0;
    std::string terminalText_;
    std::string outFile_, errFile_;
};

// Runs a tool to its end with nothing on its input.
ToolRun runTool(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                int timeoutMilliseconds = 60000, const std::vector<std::string>& environment = {});

}  // namespace qz5m::tools::testing
