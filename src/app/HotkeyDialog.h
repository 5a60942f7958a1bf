#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/HotkeyEditBox.h"
#include "platform/html/PageHost.h"
#include "support/interaction/ExceptionReporter.h"

/// The "Setup hotkeys" window (a modal page window on "hotkey.html"): a check box that turns the
/// Training Arena hotkey on or off, and a box that captures the combination as the user presses it
/// (HotkeyEditBox's rules: a key down shows the combination, a key up of an incomplete one clears it).
/// The box takes keys only while the check box is ticked; the page carries the tooltips as titles. OK ends
/// with kIdOk and nothing is checked here: the owner registers what the user chose and reads enabled(),
/// modifiers() and key() afterwards. User-interface thread only.
class HotkeyDialog : public PageWindow {
  public:
    static constexpr const char* kPage = "/hotkey.html";
    static constexpr const char* kCaption = "Setup hotkeys";
    static constexpr std::int32_t kIdOk = 1;
    static constexpr std::int32_t kIdCancel = 2;
    /// modifiers: the configuration's bits (Alt 1, Control 2, Shift 4, Windows 8); key: a virtual key.
    HotkeyDialog(util::interaction::ExceptionReporter& reporter, PageDialogs& dialogs, bool enabled,
                 std::uint32_t modifiers, std::int32_t key);

    /// Shows the window until it closes: kIdOk, kIdCancel, or 0 for its close box.
    std::int32_t DoModal();

    bool enabled() const { return _enabled; }
    std::uint32_t modifiers() const { return _modifiers; }
    /// -1 when the box holds no key.
    std::int32_t key() const { return _key; }

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    bool onPageKey(std::string_view elementId, const PageKey& key) override;
    void OnDocumentComplete() override;

  private:
    void OnCheckBoxClicked();
    void OnOK();
    void OnCancel();
    void _enableEditBox();

    util::interaction::ExceptionReporter& _reporter;
    PageDialogs& _dialogs;
    bool _enabled;
    std::uint32_t _modifiers;
    std::int32_t _key;
    HotkeyEditBox _editBox;
    /// What the box shows: the edit box's text, towards the page only.
    std::string _editText;
    ModalPageHost* _host = nullptr;
};
