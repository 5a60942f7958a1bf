/*
 * Checks the exact text written for an OK box and a Yes/No question, and that the default
 * constructor writes to standard error.
 */
#include "platform/messagebox/StandardErrorMessageBox.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using util::interaction::MessageBox;

TEST(StandardErrorMessageBoxTest, WritesCaptionAndTextAndNeverAgreesToAQuestion) {
    std::ostringstream out;
    windows::window::StandardErrorMessageBox box(out);
    EXPECT_EQ(box.show("Yarrow Spam Filter Error", "Line one\nline two", MessageBox::Icon::kError,
                       MessageBox::Buttons::kOk, MessageBox::kNoOwner),
              MessageBox::Answer::kOk);
    // The owner value 42 has no effect on the output or on the answer.
    EXPECT_EQ(box.show("Yarrow Spam Filter", "Remove it?", MessageBox::Icon::kQuestion,
                       MessageBox::Buttons::kYesNo, 42),
              MessageBox::Answer::kNo);
    // An OK box adds no answer line; only the question gets "(answered No)".
    EXPECT_EQ(out.str(),
              "[Yarrow Spam Filter Error] (error)\nLine one\nline two\n"
              "[Yarrow Spam Filter] (question)\nRemove it?\n(answered No)\n");
}

TEST(StandardErrorMessageBoxTest, WritesToStandardErrorByDefault) {
    windows::window::StandardErrorMessageBox box;
    ::testing::internal::CaptureStderr();
    box.show("Caption", "Text", MessageBox::Icon::kInformation, MessageBox::Buttons::kOk,
             MessageBox::kNoOwner);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Caption] (information)\nText\n");
}

}  // namespace
