#pragma once

#include "platform/html/PageHost.h"
#include "support/interaction/MessageBox.h"

/// The message box of a program with pages: every box is a MessageDialog over the main window's tab
/// (it waits for a tab when none is open), and is first written to the echo box (standard error) so
/// that logs keep it. The text is plain: it is shown literally, line breaks kept. Never stops mail
/// delivery: the box runs a nested loop. User-interface thread only.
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
