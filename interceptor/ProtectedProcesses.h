#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace interceptor {

/// The processes whose mail flows through the filter. Fed by the proxy (the process behind each
/// session that logged in) and by guardProcess itself for processes that run with the preload hook.
/// A process is kept with its start time, so a reused process id is not mistaken for it. Any thread.
class ProtectedProcesses {
  public:
    /// `procRoot` is "/proc" outside tests.
    explicit ProtectedProcesses(std::string procRoot = "/proc") : _procRoot(std::move(procRoot)) {}

    /// Records that `pid`'s mail flows through the filter; `how` says by which way ("proxy", "hook").
    void add(pid_t pid, const std::string& how);

    /// Whether `pid` is the very process recorded (not a later one with the same id).
    bool contains(pid_t pid) const;

    /// Whether `pid` runs with the preload hook of yarrow-run (kHookLibrary among its mappings).
    bool runsHook(pid_t pid) const;

    /// The file name of the preload hook, beside filter.so in the program folder.
    static constexpr const char* kHookLibrary = "yarrow-hook.so";

    /// The process's start time (clock ticks after boot), or nothing when it does not exist.
    std::optional<std::uint64_t> startTime(pid_t pid) const;

  private:
    struct Entry {
        std::uint64_t startTime;
        std::string how;
    };

    std::string _procRoot;
    mutable std::mutex _mutex;
    std::map<pid_t, Entry> _processes;
};

}  // namespace interceptor
