#pragma once

#include "platform/html/PageHost.h"
#include "support/interaction/MessageBox.h"

/// The message box of a program with pages: every box is a MessageDialog over the main window's tab,
/// and is first written to the echo box (standard error) so that logs keep it. The text is plain: it is
/// shown literally, line breaks kept. Never stops mail delivery: the box runs a nested loop. An OK box
/// while no page is open and none is coming (a hidden or headless program) is printed and waits for the
/// next page without holding up the operation that reported (an assertion in a mail delivery still
/// answers the delivery at once); a question makes its caller wait for the next page. The dialogs must
/// outlive this box. User-interface thread only.
class PageMessageBox : public util::interaction::MessageBox {
  public:
    PageMessageBox(PageDialogs& dialogs, util::interaction::MessageBox& echo);

    Answer show(const std::string& caption, const std::string& text, Icon icon, Buttons buttons,
                std::uint64_t owner) override;

    /// Plain text as the HTML of a MessageDialog: escaped, each line break a <br>.
    static std::string html(const std::string& text);

  private:
    PageDialogs& _dialogs;
    util::interaction::MessageBox& _echo;
};
