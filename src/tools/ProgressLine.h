#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace tools {

/// A progress line on a stream (the command's standard error). On a terminal the line is rewritten in
/// place, at most every kTerminalInterval; elsewhere (a log, a pipe) a whole line is written at most
/// every kLogInterval, so that short runs write none and long ones show they are alive. Times are given
/// by the caller. One per run; the caller's thread.
class ProgressLine {
  public:
    static constexpr std::chrono::milliseconds kTerminalInterval{100};
    static constexpr std::chrono::milliseconds kLogInterval{5000};

    using Clock = std::chrono::steady_clock;

    ProgressLine(std::ostream& out, bool terminal, Clock::time_point start);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    /// Shows text when the interval since the last showing (or the start) has passed.
    void update(const std::string& text, Clock::time_point now);
    /// Removes a line shown on a terminal, so that what follows starts on a clean line.
    void clear();

  private:
    std::ostream& _out;
    bool _terminal;
    Clock::time_point _last;
    std::size_t _shownWidth = 0;
};

}  // namespace tools
