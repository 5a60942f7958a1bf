/*
 * Deletes temporary save files whose process has ended. removeUnder walks the folder tree and gets
 * a process id from each regular file's name through processOf. It removes the file only when
 * isRunning says that process is gone.
 */
#include "platform/file/LeftoverSaveFiles.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace io::filesystem {
namespace {

// kill with signal 0 only checks that the process exists; errno is read only after kill has
// failed.
bool isRunning(long pid) {
    // EPERM: it runs, as another user.
    return pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

long LeftoverSaveFiles::processOf(const std::string& name) {
    // ".yarrow-save-" PID "-" COUNTER "-" ATTEMPT ".tmp", all decimal (the attempt may carry a sign).
    constexpr std::string_view kPrefix = ".yarrow-save-";
    constexpr std::string_view kSuffix = ".tmp";
    std::string_view rest(name);
    if (!rest.starts_with(kPrefix) || !rest.ends_with(kSuffix)) {
        return 0;
    }
    rest = rest.substr(kPrefix.size(), rest.size() - kPrefix.size() - kSuffix.size());
    // Takes one number up to the next '-' and consumes it together with its dash; a leading '-' is
    // allowed only for the attempt. The last number has no trailing dash, hence the std::min.
    const auto number = [&rest](bool signedAllowed, long& value) {
        std::string_view digits =
            rest.substr(0, rest.find('-', signedAllowed && rest.starts_with('-') ? 1 : 0));
        rest.remove_prefix(std::min(rest.size(), digits.size() + 1));
        if (signedAllowed && digits.starts_with('-')) {
            digits.remove_prefix(1);
        }
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        value = std::stol(std::string(digits));
        return true;
    };
    long pid = 0, counter = 0, attempt = 0;
    // E.g. rest "123-4--1" gives pid 123, counter 4 and attempt -1 with rest empty, so 123 is
    // returned; a pid of zero or above 0x3fffffff gives 0.
    const bool whole = number(false, pid) && number(false, counter) && number(true, attempt) && rest.empty();
    return whole && pid > 0 && pid <= 0x3fffffff ? pid : 0;
}

std::size_t LeftoverSaveFiles::removeUnder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code error;
    // A missing folder or a failed step ends the walk without throwing.
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        std::error_code ignored;
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) {
            continue;
        }
        const long pid = processOf(entry.path().filename().string());
        if (pid != 0 && !isRunning(pid) && fs::remove(entry.path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace io::filesystem
