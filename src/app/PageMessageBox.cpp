#include "app/PageMessageBox.h"

#include "app/MessageDialog.h"
#include "platform/html/EscapeHtml.h"

PageMessageBox::PageMessageBox(PageDialogs& dialogs, util::interaction::MessageBox& echo)
    : _dialogs(dialogs), _echo(echo) {}

std::string PageMessageBox::html(const std::string& text) {
    const std::string escaped = windows::html::escapeHtml(text);
    std::string result;
    for (const char c : escaped) {
        if (c == '\n') {
            result += "<br>";
        } else if (c != '\r') {
            result += c;
        }
    }
    return result;
}

PageMessageBox::Answer PageMessageBox::show(const std::string& caption, const std::string& text, Icon icon,
                                            Buttons buttons, std::uint64_t owner) {
    // The echo only records: it is asked as an OK box, so that it never answers for the user.
    _echo.show(caption, text, icon, Buttons::kOk, owner);
    const bool yesNo = buttons == Buttons::kYesNo;
    if (!yesNo && !_dialogs.canShow()) {
        // Nobody would see it now: it waits for the next page, and the operation that reported goes on.
        _dialogs.whenShown([&dialogs = _dialogs, caption, markup = html(text)] {
            MessageDialog later(dialogs, caption, markup, false, false, {}, false);
            later.DoModal();
        });
        return Answer::kOk;
    }
    MessageDialog dialog(_dialogs, caption, html(text), yesNo, false, {}, false);
    const std::int32_t result = dialog.DoModal();
    if (!yesNo) {
        return Answer::kOk;
    }
    return result == 1 ? Answer::kYes : Answer::kNo;
}
