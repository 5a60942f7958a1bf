/*
 * Lets a test start its own binary again as a child process in a named role and exchange lines
 * with it. The parent passes the role and a newline-joined argument list through environment
 * variables, and connects pipes to the child's standard input and output. In the child, a
 * ChildRole object whose name matches runs its function during static initialization and exits
 * with its result. The parent uses readLine and wait, both with time limits; in the child,
 * writeLine and waitForEndOfInput use file descriptors 1 and 0.
 */
#include "platform/window/testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace windows::window::testing {
namespace {

constexpr const char* kRoleVariable = "YARROW_TEST_CHILD_ROLE";
constexpr const char* kArgumentsVariable = "YARROW_TEST_CHILD_ARGUMENTS";

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives {"a",
// "", "b"}.
std::vector<std::string> splitLines(const char* text) {
    std::vector<std::string> lines;
    std::string current;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

}  // namespace

// Meant for objects at namespace scope, so the match is found before main runs; a non-matching
// role does nothing.
ChildRole::ChildRole(const char* name, Function function) {
    const char* role = std::getenv(kRoleVariable);
    if (role == nullptr || std::strcmp(role, name) != 0) {
        return;
    }
    const char* arguments = std::getenv(kArgumentsVariable);
    // _Exit ends the child without static destructors or atexit handlers, so the rest of the test
    // program never runs there.
    std::_Exit(function(splitLines(arguments != nullptr ? arguments : "")));
}

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions below give it
    // copies on 0 and 1 that survive the exec.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        std::abort();
    }
    std::string joined;
    for (const auto& argument : arguments) {
        joined += argument + "\n";
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Drops every inherited variable with this 18-character prefix, so only the role and
        // arguments set below reach the child.
        if (std::strncmp(*entry, "YARROW_TEST_CHILD_", 18) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(std::string(kRoleVariable) + "=" + role);
    // Each argument ends with "\n", which splitLines undoes in the child.
    environment.push_back(std::string(kArgumentsVariable) + "=" + joined);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // On Linux, /proc/self/exe names the running binary, so the child runs the same test program
    // with no arguments.
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) != 0) {
        std::abort();
    }
    _pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so reading sees end of file once the child closes its
    // output or exits.
    close(input[0]);
    close(output[1]);
    _input = input[1];
    _output = output[0];
}

ChildProcess::~ChildProcess() {
    // Closing the input first gives a child blocked in waitForEndOfInput its end of file; an
    // unreaped child is then killed and reaped so that none is left behind.
    closeInput();
    if (_pid > 0 && !_reaped) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    close(_output);
}

// Returns "" on time-out, end of file or a read error; bytes after the returned line stay in
// _buffer for the next call.
std::string ChildProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto end = _buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{_output, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return "";
        }
        char chunk[256];
        const ssize_t n = read(_output, chunk, sizeof(chunk));
        if (n <= 0) {
            return "";
        }
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void ChildProcess::closeInput() {
    if (_input >= 0) {
        close(_input);
        _input = -1;
    }
}

// Polls every 10 ms, returning the exit code, or 128 plus the signal number (SIGTERM, 15, gives
// 143), or -1 on time-out or once already reaped.
int ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (_pid > 0 && !_reaped) {
        int status = 0;
        const pid_t done = waitpid(_pid, &status, WNOHANG);
        if (done == _pid) {
            _reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        poll(nullptr, 0, 10);
    }
    return -1;
}

// Loops over partial writes to standard output and gives up silently on an error.
void writeLine(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(1, text.data() + written, text.size() - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

// Returns once the parent closes its end through closeInput or its destructor.
void waitForEndOfInput() {
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
}

}  // namespace windows::window::testing
