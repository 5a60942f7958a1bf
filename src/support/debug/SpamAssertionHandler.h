#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/debug/AssertionHandler.h"
#include "support/interaction/ErrorReporter.h"
#include "support/io/LoadFile.h"
#include "support/io/SaveFile.h"

namespace debug {

/// The program's assertion handler: shows each failed assertion in an error box that asks the user
/// to mail it in, and appends it to the per-user GUI assertion log once start-up has named the log.
/// An assertion that fails again and again (say, once per frame some other program sends) is shown and
/// logged once a minute at most, with the count of the failures in between; and the log keeps only its
/// newest reports, about 1 MB. Uses the reporter and the file objects it is given; lives on the UI thread.
class SpamAssertionHandler : public AssertionHandler {
  public:
    /// The address the assertion texts ask users to write to.
    static constexpr const char* kSupportAddress = "support@yarrowspamfilter.org";
    static constexpr const char* kDefaultProductName = "Spam Filter";
    static constexpr const char* kDefaultVersion = "?";

    using Clock = std::chrono::steady_clock;
    /// A log that grows past kMaxLogBytes is cut back to its newest reports, about kKeptLogBytes.
    static constexpr std::size_t kMaxLogBytes = 1 << 20;
    static constexpr std::size_t kKeptLogBytes = 1 << 19;
    /// An identical assertion within this time of its last report is counted, not shown.
    static constexpr std::chrono::seconds kRepeatInterval{60};

    SpamAssertionHandler(util::interaction::ErrorReporter& reporter, io::filesystem::SaveFile& saver,
                         io::filesystem::LoadFile& loader);
    /// Logs the counts of assertions that failed again since their last report.
    ~SpamAssertionHandler() override;

    /// Shows the box, then appends `assertionText` to the log when a log path is set. A log that cannot
    /// be written is reported in a second box instead of raising: assertions are raised from anywhere,
    /// destructors and noexcept code included, and must let the program go on.
    void report(const std::string& assertionText) override;
    /// Always kSupportAddress, whatever setContact was given.
    std::string contact() const override;

    void setProductName(const std::string& productName) { _productName = productName; }
    void setVersion(const std::string& version) { _version = version; }
    /// The address the box names (the configured one); the assertion text keeps kSupportAddress.
    void setContact(const std::string& contact) { _contact = contact; }
    /// Empty: nothing is logged.
    void setLogPath(const std::string& logPath) {
        _logPath = logPath;
        _logBytes.reset();
    }

    void setClockForTesting(std::function<Clock::time_point()> clock) { _now = std::move(clock); }

  private:
    struct Repeats {
        Clock::time_point reported;
        std::size_t since = 0;  // failures counted, not shown, since `reported`
    };

    void _append(const std::string& assertionText);
    void _trimLog(std::size_t adding);

    util::interaction::ErrorReporter& _reporter;
    io::filesystem::SaveFile& _saver;
    io::filesystem::LoadFile& _loader;
    std::function<Clock::time_point()> _now = [] { return Clock::now(); };
    std::map<std::string, Repeats> _repeats;  // by assertion text without its time
    std::optional<std::size_t> _logBytes;     // the log's size, once known
    std::string _productName = kDefaultProductName;
    std::string _version = kDefaultVersion;
    std::string _contact = kSupportAddress;
    std::string _logPath;
};

}  // namespace debug
