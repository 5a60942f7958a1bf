#pragma once

#include <cstdint>
#include <string>

#include "platform/html/PageHost.h"

/// The program's rich message box: an HTML text under a caption, "OK" or "Yes" and "No", and an
/// optional check box ("Don't show me again."). A modal page (message.html) over the main window's
/// tab; mail delivery and timers go on while it is open. The text is program-made HTML: callers escape
/// anything that comes from outside (PageMessageBox does for the reporters' texts). User-interface
/// thread only.
class MessageDialog : public PageWindow {
  public:
    static constexpr const char* kPage = "/message.html";
    static constexpr const char* kText = "MESSAGE_TEXT";
    static constexpr const char* kCheckBox = "MESSAGE_CHECKBOX";
    static constexpr const char* kCheckBoxText = "MESSAGE_CHECKBOX_TEXT";
    static constexpr const char* kOkButton = "MESSAGE_BUTTON_OK";
    static constexpr const char* kYesButton = "MESSAGE_BUTTON_YES";
    static constexpr const char* kNoButton = "MESSAGE_BUTTON_NO";

    MessageDialog(PageDialogs& dialogs, std::string caption, std::string text, bool yesNo, bool showCheckBox,
                  std::string checkBoxText, bool checked);
    ~MessageDialog() override;
    MessageDialog(const MessageDialog&) = delete;
    MessageDialog& operator=(const MessageDialog&) = delete;

    /// Shows the box until it is answered: 1 for "OK" or "Yes", 0 for "No" (and for the close box).
    std::int32_t DoModal();
    /// The check box as the user left it; without a check box, the value it started with.
    bool checked() const { return _checked; }

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

  private:
    std::unique_ptr<ModalPageHost> _host;
    std::string _caption;
    std::string _text;
    bool _yesNo;
    bool _showCheckBox;
    std::string _checkBoxText;
    bool _checked;
};
