#pragma once

#include <string>

#include "support/interaction/ExceptionReporter.h"
#include "support/interaction/MessageBox.h"

namespace util::interaction {

/// The program's reporter: every report becomes one modal box with an OK button and no owner. The
/// reports of escaped exceptions ask the user to mail the box's text in and name the product, its
/// version and the contact address, which start as built in and are replaced by start-up from the
/// application configuration. Uses the message box it is given; lives on the UI thread.
class ExceptionMessageBoxReporterImpl : public ExceptionReporter {
  public:
    static constexpr const char* kDefaultProductName = "Yarrow Spam Filter";
    static constexpr const char* kDefaultVersion = "3.00";
    static constexpr const char* kDefaultContact = "See homepage";

    explicit ExceptionMessageBoxReporterImpl(MessageBox& box);

    void reportError(const std::string& text) override;
    void reportSuccess(const std::string& text) override;
    void reportMessage(const std::string& text) override;
    void report(const exceptions::Exception& exception, const std::string& methodName,
                const std::string& sourceFile, int line) override;
    /// Ends with the system error text of the calling thread's errno as it is on entry.
    void report(const std::string& methodName, const std::string& sourceFile, int line) override;

    void setProductName(const std::string& productName) { _productName = productName; }
    void setVersion(const std::string& version) { _version = version; }
    void setContact(const std::string& contact) { _contact = contact; }

  private:
    void _show(const std::string& captionSuffix, MessageBox::Icon icon, const std::string& text);
    std::string _header(const char* opening) const;

    MessageBox& _box;
    std::string _productName = kDefaultProductName;
    std::string _version = kDefaultVersion;
    std::string _contact = kDefaultContact;
};

}  // namespace util::interaction
