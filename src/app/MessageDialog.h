#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/html/PageHost.h"

/// The program's rich message box, a modal page window on "message.html": an HTML text, "OK" or
/// "Yes"/"No", and an optional check box ("Don't show me again."). The text is the program's own HTML;
/// anything that comes from outside (a log, a message) must be escaped by the caller. User-interface
/// thread only; runModal runs a nested loop in which mail keeps flowing.
class MessageDialog : public PageWindow {
  public:
    static constexpr const char* kPage = "message.html";

    MessageDialog(PageDialogs& dialogs, std::string caption, std::string text, bool yesNo, bool showCheckBox,
                  std::string checkBoxText, bool checked);

    /// Shows the window until it is answered: 1 for "OK" or "Yes", 0 for "No" or a closed window.
    std::int32_t runModal();
    /// The check box's state when the window was answered (the initial state when it has none).
    bool checked() const { return _checked; }

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

  private:
    void _end(std::int32_t result);

    PageDialogs& _dialogs;
    ModalPageHost* _host = nullptr;
    std::string _caption;
    std::string _text;
    bool _yesNo;
    bool _showCheckBox;
    std::string _checkBoxText;
    bool _checked;
};
