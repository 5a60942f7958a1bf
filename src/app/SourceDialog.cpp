/*
 * Shows a raw message as plain text in a modal page window. The constructor prepares the shown
 * text once, and DoModal creates the page window and runs it. When the page finishes loading, the
 * text is written into the page's SOURCE_TEXT element.
 */
#include "app/SourceDialog.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/DisplayText.h"
#include "app/ModalAttachment.h"
#include "support/interaction/Guarded.h"

SourceDialog::SourceDialog(PageDialogs& dialogs, util::interaction::ExceptionReporter& reporter,
                           std::string source)
    : _dialogs(dialogs), _reporter(reporter), _text(toShownText(source)) {}

void SourceDialog::DoModal() {
    ModalAttachment run(_dialogs.createWindow(kPage, std::nullopt, true), *this, _host, kCaption);
    run->runModal();
}

void SourceDialog::DoDataExchange(PageExchange& exchange) {
    // Only the window-to-page direction writes; a read from the page leaves _text unchanged.
    if (!exchange.fromPage()) {
        exchange.innerText(kText, _text);
    }
}

bool SourceDialog::onPageEvent(std::string_view, PageEvent) {
    return false;
}

void SourceDialog::OnDocumentComplete() {
    util::interaction::guarded(_reporter, "SourceDialog::OnDocumentComplete",
                               [&] { _host->updateData(false); });
}
