/*
 * Drives HotkeyDialog against recording doubles instead of a real window. run queues a User
 * callback on the recording dialogs and then calls DoModal; the callback acts as the person at the
 * page, reading element values, sending PageKey events and clicking buttons, and DoModal's return
 * value is checked afterwards. After the window closes, the tests read enabled(), modifiers() and
 * key() to see what an owner would get. The reporter must stay empty, meaning no guarded handler
 * reported an exception. Modifier values use the configuration bits: Alt 1, Control 2, Shift 4,
 * Windows 8.
 */
#include "app/HotkeyDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/testing/RecordingPageHost.h"
#include "support/RecordingReporter.h"

namespace {

using testsupport::RecordingModalPageHost;

constexpr const char* kCheckBox = "HOTKEY_OPEN_TRAINING_ARENA";
constexpr const char* kEdit = "HOTKEY_EDIT";

// Builds a key-down event that carries the modifier flags held at that moment; windows defaults to
// false.
PageKey down(std::int32_t key, bool control, bool alt, bool shift, bool windows = false) {
    return {
        .down = true, .virtualKey = key, .control = control, .alt = alt, .shift = shift, .windows = windows};
}
// A key-up event carries only the key, because the dialog's keyUp path ignores the modifier flags.
PageKey up(std::int32_t key) {
    return {.down = false, .virtualKey = key};
}

class HotkeyDialogTest : public ::testing::Test {
  protected:
    /// Runs the window with `user` and returns its result.
    std::int32_t run(HotkeyDialog& dialog, RecordingModalPageHost::User user) {
        // Queued before DoModal because the user callback has to be played while the modal page is
        // running.
        dialogs.users.push_back(std::move(user));
        return dialog.DoModal();
    }
    testsupport::RecordingReporter reporter;
    testsupport::RecordingPageDialogs dialogs;
};

TEST_F(HotkeyDialogTest, OpensWithTheStoredCombinationAndTheBoxEnabledOnlyWhenTicked) {
    struct Case {
        bool enabled;
        std::uint32_t modifiers;
        std::int32_t key;
        const char* shown;
    };
    // Case 6 is Control 2 | Shift 4, giving "Ctrl+Shift+T". Case 15 holds all four modifiers, and
    // they are shown in Control, Alt, Shift, Windows order whatever the bits. The unticked case
    // still shows its text; only the box is disabled.
    const Case cases[] = {
        {true, 6, 'T', "Ctrl+Shift+T"},
        {true, 15, 112, "Ctrl+Alt+Shift+Left Windows+F1"},
        {false, 1, 166, "Alt+Browser Back key"},
        {true, 0, 'T', ""},  // no modifier: incomplete, cleared
        {true, 2, -1, ""},   // no key
    };
    for (const Case& c : cases) {
        HotkeyDialog dialog(reporter, dialogs, c.enabled, c.modifiers, c.key);
        EXPECT_EQ(run(dialog,
                      [&](RecordingModalPageHost& window) {
                          EXPECT_EQ(window.page.caption, "Setup hotkeys");
                          EXPECT_EQ(window.page.element(kEdit).value, c.shown);
                          EXPECT_EQ(window.page.element(kCheckBox).checked, c.enabled);
                          EXPECT_EQ(window.page.element(kEdit).disabled, !c.enabled);
                          // Cancel is the way out here, so each run must return kIdCancel.
                          window.page.click("HOTKEY_CANCEL");
                      }),
                  HotkeyDialog::kIdCancel);
        EXPECT_EQ(dialogs.pages().back(), "/hotkey.html");
    }
    EXPECT_TRUE(reporter.empty());
}

using testsupport::RecordingPageHost;

TEST_F(HotkeyDialogTest, KeysShowTheCombinationAndReleasingAnIncompleteOneClearsIt) {
    HotkeyDialog dialog(reporter, dialogs, true, 0, -1);
    const std::int32_t result = run(dialog, [](RecordingModalPageHost& window) {
        RecordingPageHost& page = window.page;
        // Control on its own is a modifier alone: the box shows "Ctrl" and holds no key.
        EXPECT_TRUE(page.key(kEdit, down(17, true, false, false)));
        EXPECT_EQ(page.element(kEdit).value, "Ctrl");
        page.key(kEdit, down(16, true, false, true));
        EXPECT_EQ(page.element(kEdit).value, "Ctrl+Shift") << "modifiers alone show only themselves";
        // Shift is released while the box holds no key, so the combination is incomplete and is
        // cleared.
        page.key(kEdit, up(16));
        EXPECT_EQ(page.element(kEdit).value, "") << "released before a key: cleared";
        page.key(kEdit, down(18, false, true, false));
        page.key(kEdit, down(168, false, true, false));
        EXPECT_EQ(page.element(kEdit).value, "Alt+Browser Refresh key");
        page.key(kEdit, up(168));
        page.key(kEdit, up(18));
        EXPECT_EQ(page.element(kEdit).value, "Alt+Browser Refresh key") << "a whole combination stays";
        // Virtual key 255 is outside 1 to 254, so the text stays and the Control flag sent with it
        // is not taken.
        page.key(kEdit, down(255, true, false, false));
        EXPECT_EQ(page.element(kEdit).value, "Alt+Browser Refresh key")
            << "a key outside 1 to 254 is ignored";
        // Control, Shift and Windows with 'K' make a whole combination, so the key up that follows
        // keeps it.
        page.key(kEdit, down('K', true, false, true, true));
        page.key(kEdit, up('K'));
        EXPECT_FALSE(page.key("HOTKEY_OK", down('K', true, false, false))) << "only the box takes keys";
        page.click("HOTKEY_OK");
    });
    EXPECT_EQ(result, HotkeyDialog::kIdOk);
    EXPECT_TRUE(dialog.enabled());
    EXPECT_EQ(dialog.modifiers(), 14u);  // Windows 8 | Shift 4 | Control 2
    EXPECT_EQ(dialog.key(), 'K');
    EXPECT_TRUE(reporter.empty());
}

TEST_F(HotkeyDialogTest, TheCheckBoxEnablesTheBoxAndOkReadsItWithoutChecking) {
    HotkeyDialog dialog(reporter, dialogs, false, 6, 'T');
    const std::int32_t result = run(dialog, [](RecordingModalPageHost& window) {
        RecordingPageHost& page = window.page;
        // While unticked the key is refused, and the stored combination stays on show.
        EXPECT_FALSE(page.key(kEdit, down('X', true, false, false))) << "the box is disabled while unticked";
        EXPECT_EQ(page.element(kEdit).value, "Ctrl+Shift+T");
        // The handler reads the check box back with updateData(true), so the recorded element is
        // ticked before the click.
        page.element(kCheckBox).checked = true;
        page.click(kCheckBox);
        EXPECT_FALSE(page.element(kEdit).disabled);
        page.key(kEdit, down(17, true, false, false));  // an incomplete combination, left as it is
        page.click("HOTKEY_OK");
    });
    EXPECT_EQ(result, HotkeyDialog::kIdOk);
    EXPECT_TRUE(dialog.enabled());
    // The Control key down cleared the old key and took only the held Control flag, so OK hands
    // over 2 and -1.
    EXPECT_EQ(dialog.modifiers(), 2u);
    EXPECT_EQ(dialog.key(), -1);
}

TEST_F(HotkeyDialogTest, TheCloseBoxEndsWithZeroAndKeepsTheValues) {
    HotkeyDialog dialog(reporter, dialogs, true, 6, 'T');
    // The user callback returns without pressing a button, and the run returns 0.
    EXPECT_EQ(
        run(dialog,
            [](RecordingModalPageHost& window) { window.page.key(kEdit, down('Z', false, true, false)); }),
        0);
    // OK never ran, so the Alt+Z typed into the box is not copied and the constructor's values
    // stay.
    EXPECT_EQ(dialog.modifiers(), 6u);
    EXPECT_EQ(dialog.key(), 'T');
}

}  // namespace
