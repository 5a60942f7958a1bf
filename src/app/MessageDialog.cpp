/*
 * Builds a rich message box as a modal page and runs it. The constructor takes a host from the
 * dialogs and attaches itself, and DoModal sets the caption and blocks in runModal. When the page
 * loads, OnDocumentComplete fills in the fields and hides the unused controls. A button click
 * reads the check box back and ends the run with 1 or 0.
 */
#include "app/MessageDialog.h"

#include <utility>

MessageDialog::MessageDialog(PageDialogs& dialogs, std::string caption, std::string text, bool yesNo,
                             bool showCheckBox, std::string checkBoxText, bool checked)
    : _host(dialogs.createModal(kPage)),
      _caption(std::move(caption)),
      _text(std::move(text)),
      _yesNo(yesNo),
      _showCheckBox(showCheckBox),
      _checkBoxText(std::move(checkBoxText)),
      _checked(checked) {
    _host->attach(*this, 0);
}

MessageDialog::~MessageDialog() {
    _host->detach();
}

std::int32_t MessageDialog::DoModal() {
    _host->setCaption(_caption);
    return _host->runModal();
}

void MessageDialog::DoDataExchange(PageExchange& exchange) {
    exchange.innerHtml(kText, _text);
    exchange.innerText(kCheckBoxText, _checkBoxText);
    if (_showCheckBox) {
        exchange.checkBox(kCheckBox, _checked);  // a hidden box keeps the state the caller gave
    }
}

void MessageDialog::OnDocumentComplete() {
    _host->updateData(false);
    // A Yes/No box hides only OK, and any other box hides both Yes and No.
    if (_yesNo) {
        _host->setVisible(kOkButton, false);
    } else {
        _host->setVisible(kNoButton, false);
        _host->setVisible(kYesButton, false);
    }
    if (!_showCheckBox) {
        _host->setVisible(kCheckBox, false);
    }
}

bool MessageDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    if (event != PageEvent::kClick) {
        return false;
    }
    if (elementId == kOkButton || elementId == kYesButton) {
        // Reading the page before ending the run lets checked() report the box as the user left
        // it; endModal(1) becomes DoModal's result.
        _host->updateData(true);
        _host->endModal(1);
        return true;
    }
    if (elementId == kNoButton) {
        _host->updateData(true);
        _host->endModal(0);
        return true;
    }
    return false;
}
