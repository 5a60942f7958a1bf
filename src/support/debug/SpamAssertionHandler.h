#pragma once

#include <string>

#include "support/debug/AssertionHandler.h"
#include "support/interaction/ErrorReporter.h"
#include "support/io/SaveFile.h"

namespace debug {

/// The program's assertion handler: shows each failed assertion in an error box that asks the user
/// to mail it in, and appends it to the per-user GUI assertion log once start-up has named the log.
/// Uses the reporter and the file saver it is given; lives on the UI thread.
class SpamAssertionHandler : public AssertionHandler {
  public:
    /// The address the assertion texts ask users to write to.
    static constexpr const char* kSupportAddress = "support@yarrowspamfilter.org";
    static constexpr const char* kDefaultProductName = "Spam Filter";
    static constexpr const char* kDefaultVersion = "?";

    SpamAssertionHandler(util::interaction::ErrorReporter& reporter, io::filesystem::SaveFile& saver);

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
    void setLogPath(const std::string& logPath) { _logPath = logPath; }

  private:
    void _append(const std::string& assertionText);

    util::interaction::ErrorReporter& _reporter;
    io::filesystem::SaveFile& _saver;
    std::string _productName = kDefaultProductName;
    std::string _version = kDefaultVersion;
    std::string _contact = kSupportAddress;
    std::string _logPath;
};

}  // namespace debug
