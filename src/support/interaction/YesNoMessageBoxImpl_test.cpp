/*
 * Checks that ask maps only kYes to true and shows each question with the question icon, the
 * Yes/No buttons and the owner it was given.
 */
#include "support/interaction/YesNoMessageBoxImpl.h"

#include <gtest/gtest.h>

#include "support/RecordingMessageBox.h"

namespace {

using testsupport::RecordingMessageBox;
using util::interaction::MessageBox;
using util::interaction::YesNoMessageBoxImpl;

TEST(YesNoMessageBoxImplTest, OnlyYesIsTrueAndTheBoxIsAQuestionWithItsOwner) {
    RecordingMessageBox box;
    YesNoMessageBoxImpl question(box);
    // The recording box hands out these answers in turn, one per show; the third, kOk, is an
    // answer that Yes/No buttons never ask for, and it must still give false.
    box.answers = {MessageBox::Answer::kYes, MessageBox::Answer::kNo, MessageBox::Answer::kOk};

    EXPECT_TRUE(question.ask("Remove the program?", "Yarrow Spam Filter"));
    EXPECT_FALSE(question.ask("Remove the program?", "Yarrow Spam Filter", 0x1234500001));
    EXPECT_FALSE(question.ask("Closed without answer", "Caption"));

    ASSERT_EQ(box.shown.size(), 3u);
    EXPECT_EQ(box.shown[0].caption, "Yarrow Spam Filter");
    EXPECT_EQ(box.shown[0].text, "Remove the program?");
    EXPECT_EQ(box.shown[0].owner, MessageBox::kNoOwner);
    EXPECT_EQ(box.shown[1].owner, 0x1234500001u);
    for (const auto& shown : box.shown) {
        EXPECT_EQ(shown.icon, MessageBox::Icon::kQuestion);
        EXPECT_EQ(shown.buttons, MessageBox::Buttons::kYesNo);
    }
}

}  // namespace
