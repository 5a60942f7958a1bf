#include "app/MessageDialog.h"

#include <memory>
#include <utility>

namespace {

constexpr std::string_view kText = "MESSAGE_TEXT";
constexpr std::string_view kCheckBox = "MESSAGE_CHECKBOX";
constexpr std::string_view kCheckBoxText = "MESSAGE_CHECKBOX_TEXT";
constexpr std::string_view kOk = "MESSAGE_BUTTON_OK";
constexpr std::string_view kYes = "MESSAGE_BUTTON_YES";
constexpr std::string_view kNo = "MESSAGE_BUTTON_NO";

}  // namespace

MessageDialog::MessageDialog(PageDialogs& dialogs, std::string caption, std::string text, bool yesNo,
                             bool showCheckBox, std::string checkBoxText, bool checked)
    : _dialogs(dialogs),
      _caption(std::move(caption)),
      _text(std::move(text)),
      _yesNo(yesNo),
      _showCheckBox(showCheckBox),
      _checkBoxText(std::move(checkBoxText)),
      _checked(checked) {}

std::int32_t MessageDialog::runModal() {
    const std::unique_ptr<ModalPageHost> host = _dialogs.createModal(kPage);
    _host = host.get();
    host->attach(*this, 0);
    host->setCaption(_caption);
    const std::int32_t result = host->runModal();
    host->detach();
    _host = nullptr;
    return result;
}

void MessageDialog::DoDataExchange(PageExchange& exchange) {
    if (!exchange.fromPage()) {
        exchange.innerHtml(kText, _text);
        exchange.innerText(kCheckBoxText, _checkBoxText);
    }
    exchange.checkBox(kCheckBox, _checked);
}

bool MessageDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    if (event != PageEvent::kClick) {
        return false;
    }
    if (elementId == kOk || elementId == kYes) {
        _end(1);
        return true;
    }
    if (elementId == kNo) {
        _end(0);
        return true;
    }
    return false;
}

void MessageDialog::OnDocumentComplete() {
    _host->updateData(false);
    if (_yesNo) {
        _host->setVisible(kOk, false);
    } else {
        _host->setVisible(kNo, false);
        _host->setVisible(kYes, false);
    }
    if (!_showCheckBox) {
        _host->setVisible(kCheckBox, false);
    }
}

void MessageDialog::_end(std::int32_t result) {
    // A window without its check box keeps the state it was given.
    const bool given = _checked;
    _host->updateData(true);
    if (!_showCheckBox) {
        _checked = given;
    }
    _host->endModal(result);
}
