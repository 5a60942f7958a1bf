/*
 * Checks guarded, which runs a body under a reporter and returns whether the body completed. The
 * checks read a recording message box that keeps every box shown. Exceptions of the program's tree
 * and anything else that escapes the body each end in exactly one error box, naming the method and
 * the source file's stem with its line. A reporter that itself throws leaves only a line on
 * standard error.
 */
#include "support/interaction/Guarded.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/RecordingMessageBox.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/interaction/ExceptionMessageBoxReporterImpl.h"

namespace {

using testsupport::RecordingMessageBox;
using util::interaction::ExceptionMessageBoxReporterImpl;
using util::interaction::guarded;

// The two openings tell the kinds apart: the first for exceptions of the program's tree, the
// second for standard and foreign exceptions.
constexpr const char* kUnexpected = "An unexpected Exception occured.";
constexpr const char* kUnknown = "An unexpected ... exception occured.";

// The reporter draws its boxes through box, so each test reads box.shown to see what the user
// would have been shown.
class GuardedTest : public ::testing::Test {
  protected:
    RecordingMessageBox box;
    ExceptionMessageBoxReporterImpl reporter{box};
};

TEST_F(GuardedTest, ACompletedBodyReportsNothing) {
    int runs = 0;
    EXPECT_TRUE(guarded(reporter, "GuiDialog::OnTimer", __FILE__, __LINE__, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(GuardedTest, WhatEscapesGoesToTheReportOfItsKindWithMethodAndPlace) {
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* opening;
        const char* exceptionLine;
    };
    // A null exceptionLine means the case checks no exception text, only the opening, the caption
    // and the place.
    const Case cases[] = {
        {"exception of the tree", [] { throw exceptions::GuardException("Guard failed."); }, kUnexpected,
         "\nGuard failed.\n"},
        {"derived exception", [] { throw exceptions::CommandLineConverterException("Unmatched."); },
         kUnexpected, "\nUnmatched.\n"},
        {"standard exception", [] { throw std::runtime_error("not ours"); }, kUnknown, nullptr},
        {"anything else", [] { throw 42; }, kUnknown, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        // The path "/src/app/GuiDialog.cpp" must appear as "GuiDialog (120)": the directory and
        // the extension are dropped.
        EXPECT_FALSE(guarded(reporter, "GuiDialog::OnButtonSave", "/src/app/GuiDialog.cpp", 120, c.body));
        ASSERT_EQ(box.shown.size(), 1u);
        const std::string& text = box.shown[0].text;
        EXPECT_EQ(box.shown[0].caption, "Yarrow Spam Filter Error");
        EXPECT_TRUE(text.starts_with(c.opening)) << text;
        EXPECT_NE(text.find("Method: GuiDialog::OnButtonSave\nGuiDialog (120)"), std::string::npos) << text;
        if (c.exceptionLine != nullptr) {
            EXPECT_NE(text.find(c.exceptionLine), std::string::npos) << text;
        }
    }
}

TEST_F(GuardedTest, TheUnknownReportNamesTheErrorTheBodyLeft) {
    // The body sets errno just before it throws, so the report ends with the system text of ENOENT
    // after the place.
    guarded(reporter, "GuiApp::InitInstance", "GuiApp.cpp", 7, [] {
        errno = ENOENT;
        throw 1;
    });
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_TRUE(box.shown[0].text.ends_with("GuiApp (7)\n" + exceptions::systemErrorText(ENOENT)));
}

TEST_F(GuardedTest, TakesTheCallersSourcePositionWhenNoneIsGiven) {
    // clang-format off
    const int line = __LINE__; guarded(reporter, "Tray::OnCallback", [] { throw exceptions::StatusAreaException("x"); });
    // clang-format on
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_TRUE(
        box.shown[0].text.ends_with("Method: Tray::OnCallback\nGuarded_test (" + std::to_string(line) + ")"))
        << box.shown[0].text;
}

// A reporter that itself fails (out of memory, a broken host) must not let anything out of the block.
class FailingReporter : public util::interaction::ExceptionReporter {
  public:
    void reportError(const std::string&) override { throw std::bad_alloc(); }
    void reportSuccess(const std::string&) override { throw std::bad_alloc(); }
    void reportMessage(const std::string&) override { throw std::bad_alloc(); }
    void report(const exceptions::Exception&, const std::string&, const std::string&, int) override {
        throw 1;
    }
    void report(const std::string&, const std::string&, int) override { throw 2; }
};

// Every reporter method throws, some standard and some foreign exceptions; guarded must still
// return false and print the method, the file:line and the exception's text to standard error.
TEST(GuardedFailingReporterTest, ReturnsFalseAndTellsStandardError) {
    FailingReporter reporter;
    ::testing::internal::CaptureStderr();
    const bool completed = guarded(reporter, "GuiDialog::OnTimer", "GuiDialog.cpp", 5,
                                   [] { throw exceptions::GuiException("broken"); });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(completed);
    EXPECT_EQ(printed,
              "Could not report an exception that escaped GuiDialog::OnTimer (GuiDialog.cpp:5): broken\n");
}

}  // namespace
