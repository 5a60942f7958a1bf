#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace interceptor {

/// The library's report file (dllassertions.txt), which the application shows after its own log.
/// Every session thread reports here, so appends are serialised. A report that cannot be written is
/// dropped: the log must never stop mail. The same text again within a minute is counted rather than
/// written (the count goes with its next report, or out at the end), and the file keeps only its newest
/// reports, about 1 MB, so nothing that connects to the proxy can fill the disk.
class AssertionLog {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr std::size_t kKeptBytes = 1 << 19;
    static constexpr std::chrono::seconds kRepeatInterval{60};

    explicit AssertionLog(std::string path) : _path(std::move(path)) {}
    /// Writes the counts of reports repeated since they were last written.
    ~AssertionLog();
    AssertionLog(const AssertionLog&) = delete;
    AssertionLog& operator=(const AssertionLog&) = delete;

    /// Appends one report block (the text, the time) to the file, creating it when missing.
    void report(std::string_view text);

    const std::string& path() const { return _path; }

    void setClockForTesting(std::function<Clock::time_point()> clock) { _now = std::move(clock); }

  private:
    struct Repeats {
        Clock::time_point written;
        std::size_t since = 0;
    };

    void _write(const std::string& text);
    void _trim(std::size_t adding);

    std::mutex _mutex;
    std::string _path;
    std::function<Clock::time_point()> _now = [] { return Clock::now(); };
    std::map<std::string, Repeats, std::less<>> _repeats;
};

}  // namespace interceptor
