/*
 * Writes the reports of AssertionLog. report decides, under the mutex, whether a text is written
 * now or only counted. _write formats one block with the wall-clock time, and _trim first cuts the
 * file back to its newest whole reports when that block would take it past kMaxBytes. Repeats are
 * timed with the injectable steady clock, so tests can step time, and the destructor writes any
 * counts still pending.
 */
#include "interceptor/AssertionLog.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

namespace interceptor {
namespace {

// Bounds the repeat map. When it is full, the alphabetically first text is dropped, so its next
// report is written at once with no count.
constexpr std::size_t kMostDistinctReports = 256;

std::string repeated(std::size_t count) {
    return " (and " + std::to_string(count) + " more like it since the last report)";
}

}  // namespace

AssertionLog::~AssertionLog() {
    const std::lock_guard lock(_mutex);
    for (const auto& [text, repeats] : _repeats) {
        if (repeats.since > 0) {
            _write(text + repeated(repeats.since));
        }
    }
}

void AssertionLog::report(std::string_view text) {
    const std::lock_guard lock(_mutex);
    // An empty path means there is no report file: reports are dropped, not even counted.
    if (_path.empty()) {
        return;
    }
    const auto now = _now();
    auto found = _repeats.find(text);
    // Within kRepeatInterval of the last written copy, a text is only counted. For example, a copy
    // written at t=0 and repeats up to t=59.99 s raise since; the first repeat at t>=60 s is
    // written with the tally.
    if (found != _repeats.end() && now - found->second.written < kRepeatInterval) {
        ++found->second.since;
        return;
    }
    std::string written(text);
    if (found != _repeats.end()) {
        if (found->second.since > 0) {
            written += repeated(found->second.since);
        }
        // Starts the window again at this write and clears the tally.
        found->second = {now, 0};
    } else {
        if (_repeats.size() >= kMostDistinctReports) {
            _repeats.erase(_repeats.begin());
        }
        _repeats.emplace(std::string(text), Repeats{now, 0});
    }
    _write(written);
}

void AssertionLog::_write(const std::string& text) {
    char occurred[64] = "unknown time";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(occurred, sizeof occurred, "%Y-%m-%d %H:%M:%S", &local);
    }
    const std::string block = std::string("----------------------------------------\n") +
                              "Interceptor report: " + text + "\nOccurred: " + occurred +
                              "\n----------------------------------------\n\n";
    // Trimming happens before the append, so the check includes the size of the new block.
    _trim(block.size());
    std::ofstream file(_path, std::ios::binary | std::ios::app);
    file << block;
}

void AssertionLog::_trim(std::size_t adding) {
    struct stat status {};
    if (::stat(_path.c_str(), &status) != 0 ||
        static_cast<std::size_t>(status.st_size) + adding <= kMaxBytes) {
        return;
    }
    std::string kept;
    {
        std::ifstream file(_path, std::ios::binary);
        const auto size = static_cast<std::size_t>(status.st_size);
        // Keeps only the last kKeptBytes (512 KiB). This cut usually lands inside a report, hence
        // the search below.
        file.seekg(static_cast<std::streamoff>(size > kKeptBytes ? size - kKeptBytes : 0));
        kept.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Whole reports only: from the first one that begins in the kept part.
    const auto start = kept.find("\n\n");
    // Every block ends with a blank line, so the text after the first "\n\n" starts a whole block.
    // With no such pair, nothing of the old text is kept.
    kept.erase(0, start == std::string::npos ? kept.size() : start + 2);
    // The kept text goes to a side file that is renamed over the log, so a failed write leaves the
    // old log untouched.
    const auto temporary = _path + ".trim";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << "(Older reports were removed to keep this file small.)\n\n" << kept;
        if (!file) {
            std::remove(temporary.c_str());
            return;
        }
    }
    std::rename(temporary.c_str(), _path.c_str());
}

}  // namespace interceptor
