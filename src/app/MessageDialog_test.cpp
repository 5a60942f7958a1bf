#include "app/MessageDialog.h"

#include <gtest/gtest.h>

#include "app/testing/RecordingPageHost.h"

namespace {

using testsupport::RecordingModalPageHost;

TEST(MessageDialogTest, TheButtonsAnswerOneOrZeroAndTheCheckBoxIsReadWhenAnswered) {
    struct Case {
        const char* button;
        bool yesNo;
        bool tick;
        std::int32_t result;
        bool checked;
    };
    const Case cases[] = {
        {"MESSAGE_BUTTON_OK", false, true, 1, true},
        {"MESSAGE_BUTTON_YES", true, false, 1, false},
        {"MESSAGE_BUTTON_NO", true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        testsupport::RecordingPageDialogs dialogs;
        dialogs.users.push_back([&](RecordingModalPageHost& window) {
            window.page.element("MESSAGE_CHECKBOX").checked = c.tick;
            window.page.click(c.button);
        });
        {
            MessageDialog dialog(dialogs, "Caption", "<b>text</b>", c.yesNo, true, "Don't show me again.",
                                 false);
            EXPECT_EQ(dialog.DoModal(), c.result);
            EXPECT_EQ(dialog.checked(), c.checked);
        }
        const auto& page = dialogs.windows.at(0).elements;
        // An element the window never touched keeps its place in view.
        const auto visible = [&](const char* id) { return page.count(id) == 0 || page.at(id).visible; };
        EXPECT_EQ(visible("MESSAGE_BUTTON_OK"), !c.yesNo);
        EXPECT_EQ(visible("MESSAGE_BUTTON_YES"), c.yesNo);
        EXPECT_EQ(visible("MESSAGE_BUTTON_NO"), c.yesNo);
        EXPECT_TRUE(visible("MESSAGE_CHECKBOX"));
        EXPECT_EQ(page.at("MESSAGE_TEXT").html, "<b>text</b>");
        EXPECT_EQ(dialogs.windows[0].caption, "Caption");
    }
}

TEST(MessageDialogTest, WithoutItsCheckBoxTheStateStaysAsGivenAndAClosedWindowAnswersZero) {
    testsupport::RecordingPageDialogs dialogs;
    dialogs.users.push_back([](RecordingModalPageHost& window) { window.page.click("MESSAGE_BUTTON_OK"); });
    {
        MessageDialog dialog(dialogs, "Caption", "text", false, false, "", true);
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_TRUE(dialog.checked());
    }
    EXPECT_FALSE(dialogs.windows.at(0).elements.at("MESSAGE_CHECKBOX").visible);

    MessageDialog closed(dialogs, "Caption", "text", true, false, "", false);
    EXPECT_EQ(closed.DoModal(), 0);
}

}  // namespace
