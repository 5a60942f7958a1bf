#include "support/debug/SpamAssertionHandler.h"

#include "support/exceptions/Exception.h"

namespace debug {
namespace {

constexpr const char* kPlea =
    "\nAn assertion failed. This happens when something goes wrong in the program.\n"
    "Please help us to improve our program by emailing us the text in this message box.\n"
    "Press CTRL+C to copy this text. Thank you!\n\n"
    "Our email address: ";
constexpr const char* kLogFailure = "The assertion above could not be added to the log file '";

}  // namespace

SpamAssertionHandler::SpamAssertionHandler(util::interaction::ErrorReporter& reporter,
                                           io::filesystem::SaveFile& saver)
    : _reporter(reporter), _saver(saver) {}

void SpamAssertionHandler::report(const std::string& assertionText) {
    _reporter.report(_productName + " v" + _version + kPlea + _contact + "\n\n" + "### Assertion ###\n" +
                     assertionText + "\n");
    if (!_logPath.empty()) {
        _append(assertionText);
    }
}

std::string SpamAssertionHandler::contact() const {
    return kSupportAddress;
}

void SpamAssertionHandler::_append(const std::string& assertionText) {
    try {
        _saver.save(_logPath, io::filesystem::Bytes(assertionText.begin(), assertionText.end()),
                    io::filesystem::SaveFile::kAppend);
    } catch (const exceptions::Exception& exception) {
        _reporter.report(kLogFailure + _logPath + "'.\n" + exception.what());
    }
}

}  // namespace debug
