#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace interceptor {

/// The library's report file (dllassertions.txt), which the application shows after its own log.
/// Every session thread reports here, so appends are serialised. A report that cannot be written is
/// dropped: the log must never stop mail.
class AssertionLog {
  public:
    explicit AssertionLog(std::string path) : _path(std::move(path)) {}

    /// Appends one report block (the text, the time) to the file, creating it when missing.
    void report(std::string_view text);

    const std::string& path() const { return _path; }

  private:
    std::mutex _mutex;
    std::string _path;
};

}  // namespace interceptor
