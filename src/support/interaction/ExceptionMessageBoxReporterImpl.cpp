/*
 * Turns every report into a modal box. Each text report picks a caption suffix and an icon and
 * goes through _show, which puts the current product name in front of the caption. The two
 * escaped-exception reports build their opening with _header and end in reportError, so they show
 * as errors. The product name, version and contact are read at each report, so setters called at
 * start-up affect every later box.
 */
#include "support/interaction/ExceptionMessageBoxReporterImpl.h"

#include <cerrno>

#include "support/exceptions/SystemErrorText.h"

namespace util::interaction {
namespace {

// Each suffix starts with a space because it is appended straight to the product name.
constexpr const char* kErrorCaption = " Error";
constexpr const char* kSuccessCaption = " Success";
constexpr const char* kInformationCaption = " Information";

// The boxes keep the wording users have been mailing in for years, spelling included.
constexpr const char* kUnexpectedOpening = "An unexpected Exception occured.";
constexpr const char* kUnknownOpening = "An unexpected ... exception occured.";
constexpr const char* kPlea =
    " Please help us to improve this product by e-mailing us this message.\n"
    "You can press CTRL+C to copy it. E-mail: ";

}  // namespace

ExceptionMessageBoxReporterImpl::ExceptionMessageBoxReporterImpl(MessageBox& box) : _box(box) {}

void ExceptionMessageBoxReporterImpl::reportError(const std::string& text) {
    _show(kErrorCaption, MessageBox::Icon::kError, text);
}

void ExceptionMessageBoxReporterImpl::reportSuccess(const std::string& text) {
    _show(kSuccessCaption, MessageBox::Icon::kInformation, text);
}

void ExceptionMessageBoxReporterImpl::reportMessage(const std::string& text) {
    _show(kInformationCaption, MessageBox::Icon::kInformation, text);
}

void ExceptionMessageBoxReporterImpl::report(const exceptions::Exception& exception,
                                             const std::string& methodName, const std::string& sourceFile,
                                             int line) {
    // The exception's text follows the header's version line directly, then comes the method, then
    // the source position as "file (line)".
    reportError(_header(kUnexpectedOpening) + exception.what() + "\nMethod: " + methodName + "\n" +
                sourceFile + " (" + std::to_string(line) + ")");
}

void ExceptionMessageBoxReporterImpl::report(const std::string& methodName, const std::string& sourceFile,
                                             int line) {
    // Taken first: composing the text may allocate, and allocation may touch errno.
    const int lastError = errno;
    reportError(_header(kUnknownOpening) + "Method: " + methodName + "\n" + sourceFile + " (" +
                std::to_string(line) + ")\n" + exceptions::systemErrorText(lastError));
}

void ExceptionMessageBoxReporterImpl::_show(const std::string& captionSuffix, MessageBox::Icon icon,
                                            const std::string& text) {
    _box.show(_productName + captionSuffix, text, icon, MessageBox::Buttons::kOk, MessageBox::kNoOwner);
}

// With the defaults, the line after the blank one reads "Yarrow Spam Filter v3.00"; the blank line
// sets the plea and contact apart from it.
std::string ExceptionMessageBoxReporterImpl::_header(const char* opening) const {
    return std::string(opening) + kPlea + _contact + "\n\n" + _productName + " v" + _version + "\n";
}

}  // namespace util::interaction
