/*
 * Writes each message box to a stream rather than showing it, as a caption in brackets, an icon
 * word and the text. It answers at once: No for a Yes/No question, OK for anything else.
 */
#include "platform/messagebox/StandardErrorMessageBox.h"

#include <iostream>

namespace windows::window {
namespace {

const char* iconName(util::interaction::MessageBox::Icon icon) {
    using Icon = util::interaction::MessageBox::Icon;
    switch (icon) {
        case Icon::kError:
            return "error";
        case Icon::kWarning:
            return "warning";
        case Icon::kInformation:
            return "information";
        case Icon::kQuestion:
            return "question";
    }
    // Reached only for a value outside the four listed enumerators.
    return "?";
}

}  // namespace

StandardErrorMessageBox::StandardErrorMessageBox() : StandardErrorMessageBox(std::cerr) {}

StandardErrorMessageBox::StandardErrorMessageBox(std::ostream& out) : _out(out) {}

StandardErrorMessageBox::Answer StandardErrorMessageBox::show(const std::string& caption,
                                                              const std::string& text, Icon icon,
                                                              Buttons buttons, std::uint64_t) {
    // Any button set other than kYesNo is answered kOk.
    const Answer answer = buttons == Buttons::kYesNo ? Answer::kNo : Answer::kOk;
    _out << "[" << caption << "] (" << iconName(icon) << ")\n" << text << "\n";
    if (buttons == Buttons::kYesNo) {
        _out << "(answered No)\n";
    }
    // The flush makes the text appear before the answer is returned.
    _out << std::flush;
    return answer;
}

}  // namespace windows::window
