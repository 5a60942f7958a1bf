#pragma once

// Test helper: runs a part of this test binary as a second process, for what only a real second
// process shows (a mutex held elsewhere, a delivery from another process, a signal).

#include <chrono>
#include <string>
#include <vector>

namespace windows::window::testing {

/// A role the test binary can play as a child. Defined at namespace scope in a test file; when the
/// binary starts as that role's child, the role runs before main() and the process ends with its
/// result, so the child never runs the tests.
class ChildRole {
  public:
    using Function = int (*)(const std::vector<std::string>& arguments);
    ChildRole(const char* name, Function function);
};

/// A child running a role, with its standard input and output connected to this process. The child
/// is killed and reaped on destruction if it still runs.
class ChildProcess {
  public:
    ChildProcess(const std::string& role, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return _pid; }
    /// The next line of the child's output without its line end; empty at its end or after `limit`.
    std::string readLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
    /// Ends the child's input: roles that wait for it go on.
    void closeInput();
    /// The exit code (128 + signal for a killed child); -1 if it did not end within `limit` or was
    /// reaped before.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

  private:
    int _pid = -1;
    bool _reaped = false;
    int _input = -1;
    int _output = -1;
    std::string _buffer;
};

/// In a child: writes one line to standard output at once.
void writeLine(const std::string& line);
/// In a child: waits until the parent closes the input.
void waitForEndOfInput();

}  // namespace windows::window::testing
