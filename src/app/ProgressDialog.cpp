/*
 * Runs work inside a modal progress page. run attaches this window for the run's length through
 * ModalAttachment, which also sets _host. The work reports through update, which refreshes the
 * text and bar, pumps the page's events and picks up cancellation. Outside run, _host is null, so
 * update only answers.
 */
#include "app/ProgressDialog.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/ModalAttachment.h"

ProgressDialog::ProgressDialog(PageDialogs& dialogs, std::string caption)
    : _dialogs(dialogs), _caption(std::move(caption)) {}

void ProgressDialog::run(const std::function<void(ProgressDialog&)>& work) {
    ModalAttachment run(_dialogs.createModal(kPage), *this, _host, _caption);
    ModalPageHost& host = run.host();
    host.runModalWith([&] {
        work(*this);
        // Ending the run after the work returns closes the window.
        host.endModal(1);
    });
}

bool ProgressDialog::update(const std::string& text, double done) {
    const auto now = std::chrono::steady_clock::now();
    if (_host != nullptr && now - _shown >= std::chrono::milliseconds(100)) {
        _shown = now;
        _text = text;
        // The bar takes thousandths as text: done 0.4567 becomes "456", and values outside 0 to 1
        // are clamped first.
        _value = std::to_string(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000.0));
        _host->updateData(false);
        _host->pump();
        // A run that is ending, for example through the close box, also counts as cancelled, and a
        // cancellation is never undone.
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
