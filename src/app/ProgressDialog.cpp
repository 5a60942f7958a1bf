#include "app/ProgressDialog.h"

#include <algorithm>
#include <memory>
#include <utility>

ProgressDialog::ProgressDialog(PageDialogs& dialogs, std::string caption)
    : _dialogs(dialogs), _caption(std::move(caption)) {}

void ProgressDialog::run(const std::function<void(ProgressDialog&)>& work) {
    const std::unique_ptr<ModalPageHost> host = _dialogs.createModal(kPage);
    _host = host.get();
    host->attach(*this, 0);
    host->setCaption(_caption);
    host->runModalWith([&] {
        work(*this);
        host->endModal(1);
    });
    host->detach();
    _host = nullptr;
}

bool ProgressDialog::update(const std::string& text, double done) {
    const auto now = std::chrono::steady_clock::now();
    if (_host != nullptr && now - _shown >= std::chrono::milliseconds(100)) {
        _shown = now;
        _text = text;
        _value = std::to_string(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000.0));
        _host->updateData(false);
        _host->pump();
        _cancelled = _cancelled || _host->ending();
    }
    return !_cancelled;
}

void ProgressDialog::DoDataExchange(PageExchange& exchange) {
    if (!exchange.fromPage()) {
        exchange.innerText(kText, _text);
        exchange.selectValue(kBar, _value);
    }
}

bool ProgressDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    if (elementId == kCancel && event == PageEvent::kClick) {
        _cancelled = true;
        return true;
    }
    return false;
}

void ProgressDialog::OnDocumentComplete() {
    _host->updateData(false);
}
