/*
 * Connects a HotkeyEditBox to the modal "hotkey" page and keeps the check box, the box's text and
 * the chosen combination in step. DoModal runs the page through ModalAttachment, which is given
 * _host; every handler below calls the page through _host, so they belong to a running DoModal.
 * Key events on the edit element go to _editBox, and its text is pushed to the page with
 * updateData(false). OK copies the box's modifiers and key into the fields the owner reads
 * afterwards; Cancel and the close box leave them as constructed.
 */
#include "app/HotkeyDialog.h"

#include <memory>

#include "app/ModalAttachment.h"
#include "app/PageEventMap.h"
#include "support/interaction/Guarded.h"

using util::interaction::guarded;

namespace {

constexpr std::string_view kCheckBox = "HOTKEY_OPEN_TRAINING_ARENA";
constexpr std::string_view kEditBox = "HOTKEY_EDIT";
constexpr std::string_view kOk = "HOTKEY_OK";
constexpr std::string_view kCancel = "HOTKEY_CANCEL";

}  // namespace

HotkeyDialog::HotkeyDialog(util::interaction::ExceptionReporter& reporter, PageDialogs& dialogs, bool enabled,
                           std::uint32_t modifiers, std::int32_t key)
    : _reporter(reporter),
      _dialogs(dialogs),
      _enabled(enabled),
      _modifiers(modifiers),
      _key(key),
      _editBox(modifiers, key),
      _editText(_editBox.text()) {}

std::int32_t HotkeyDialog::DoModal() {
    ModalAttachment run(_dialogs.createModal(kPage), *this, _host, kCaption);
    return run->runModal();
}

void HotkeyDialog::DoDataExchange(PageExchange& exchange) {
    exchange.checkBox(kCheckBox, _enabled);
    // The edit text only flows towards the page and is never read back, so the combination comes
    // only from _editBox.
    if (!exchange.fromPage()) {
        exchange.selectValue(kEditBox, _editText);
    }
}

bool HotkeyDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    using Handler = PageEventHandler<HotkeyDialog>;
    static constexpr Handler kEventMap[] = {
        {kCheckBox, PageEvent::kClick, &HotkeyDialog::OnCheckBoxClicked, "HotkeyDialog::OnCheckBoxClicked"},
        {kOk, PageEvent::kClick, &HotkeyDialog::OnOK, "HotkeyDialog::OnOK"},
        {kCancel, PageEvent::kClick, &HotkeyDialog::OnCancel, "HotkeyDialog::OnCancel"},
    };
    return dispatchPageEvent(*this, _reporter, kEventMap, elementId, event);
}

bool HotkeyDialog::onPageKey(std::string_view elementId, const PageKey& key) {
    // Returning false tells the caller the key was not handled; this is how the box refuses keys
    // while the check box is unticked.
    if (elementId != kEditBox || !_enabled) {
        return false;
    }
    guarded(_reporter, "HotkeyEditBox::OnKey", [&] {
        if (key.down) {
            _editBox.keyDown(
                key.virtualKey,
                {.control = key.control, .alt = key.alt, .shift = key.shift, .windows = key.windows});
        } else {
            _editBox.keyUp();
        }
        _editText = _editBox.text();
        _host->updateData(false);
    });
    return true;
}

void HotkeyDialog::OnDocumentComplete() {
    guarded(_reporter, "HotkeyDialog::OnInitDialog", [&] {
        _editText = _editBox.text();
        _host->updateData(false);
        _enableEditBox();
    });
}

void HotkeyDialog::OnCheckBoxClicked() {
    // Reads the check box into _enabled first, so that _enableEditBox sees the new state.
    _host->updateData(true);
    _enableEditBox();
}

void HotkeyDialog::OnOK() {
    _host->updateData(true);
    // Taken from the box without checking, so an incomplete combination reaches the owner, for
    // example modifiers 2 with key -1.
    _modifiers = _editBox.modifiers();
    _key = _editBox.key();
    _host->endModal(kIdOk);
}

void HotkeyDialog::OnCancel() {
    _host->endModal(kIdCancel);
}

void HotkeyDialog::_enableEditBox() {
    _host->setDisabled(kEditBox, !_enabled);
}
