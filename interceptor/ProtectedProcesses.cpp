#include "interceptor/ProtectedProcesses.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace interceptor {

std::optional<std::uint64_t> ProtectedProcesses::startTime(pid_t pid) const {
    std::ifstream file(_procRoot + "/" + std::to_string(pid) + "/stat", std::ios::binary);
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The command name (field 2) may hold blanks and parentheses; the fields after the last ')'
    // start with the state (field 3). The start time is field 22.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index < 22; ++index) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
    }
    std::uint64_t ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    return ticks;
}

bool ProtectedProcesses::runsHook(pid_t pid) const {
    // A process started through yarrow-run maps the hook from its first instruction on; its mail
    // flows through the filter from its first fetch, so it counts as protected at once.
    std::ifstream maps(_procRoot + "/" + std::to_string(pid) + "/maps");
    const std::string suffix = std::string("/") + kHookLibrary;
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

void ProtectedProcesses::add(pid_t pid, const std::string& how) {
    const auto started = startTime(pid);
    if (!started) {
        return;
    }
    const std::lock_guard lock(_mutex);
    _processes[pid] = Entry{*started, how};
}

bool ProtectedProcesses::contains(pid_t pid) const {
    const auto started = startTime(pid);
    const std::lock_guard lock(_mutex);
    const auto found = _processes.find(pid);
    return started && found != _processes.end() && found->second.startTime == *started;
}

}  // namespace interceptor
