/*
 * Drives the reporter against a recording message box and compares each shown box's caption, icon,
 * buttons, owner and text. The tests cover the three text reports, reached through each interface,
 * the escaped-exception report with the built-in product details, and the unknown-exception report
 * after the setters and errno are set. A further test checks an exception text already cut at 4095
 * characters.
 */
#include "support/interaction/ExceptionMessageBoxReporterImpl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "support/RecordingMessageBox.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace {

using testsupport::RecordingMessageBox;
using util::interaction::ErrorReporter;
using util::interaction::ExceptionMessageBoxReporterImpl;
using util::interaction::MessageBox;
using util::interaction::MessageReporter;
using util::interaction::SuccessReporter;

class ExceptionMessageBoxReporterImplTest : public ::testing::Test {
  protected:
    // Fails the test unless exactly one box was shown, then returns the latest one.
    const RecordingMessageBox::Shown& onlyBox() const {
        EXPECT_EQ(box.shown.size(), 1u);
        return box.shown.back();
    }

    RecordingMessageBox box;
    // Declared after box, so box is built first and outlives the reference the reporter keeps.
    ExceptionMessageBoxReporterImpl reporter{box};
};

// Each text report reached through its own interface: a reporter that answered all three alike (one
// override of the shared report(text)) shows up here.
TEST_F(ExceptionMessageBoxReporterImplTest, TextReportsKeepTheirCaptionAndIconThroughEachInterface) {
    struct Case {
        std::function<void(const std::string&)> report;
        std::string caption;
        MessageBox::Icon icon;
    };
    ErrorReporter& error = reporter;
    SuccessReporter& success = reporter;
    MessageReporter& message = reporter;
    // The last case calls reportError directly, and it must show the same box as the ErrorReporter
    // route.
    const Case cases[] = {
        {[&](const std::string& t) { error.report(t); }, "Yarrow Spam Filter Error",
         MessageBox::Icon::kError},
        {[&](const std::string& t) { success.report(t); }, "Yarrow Spam Filter Success",
         MessageBox::Icon::kInformation},
        {[&](const std::string& t) { message.report(t); }, "Yarrow Spam Filter Information",
         MessageBox::Icon::kInformation},
        {[&](const std::string& t) { reporter.reportError(t); }, "Yarrow Spam Filter Error",
         MessageBox::Icon::kError},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so onlyBox judges each report alone.
        box.shown.clear();
        c.report("Line one\nline two");
        const auto& shown = onlyBox();
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_EQ(shown.text, "Line one\nline two");
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.buttons, MessageBox::Buttons::kOk);
        EXPECT_EQ(shown.owner, MessageBox::kNoOwner);
    }
}

TEST_F(ExceptionMessageBoxReporterImplTest, UnexpectedExceptionNamesProductExceptionMethodAndPlace) {
    // No setter is called, so the built-in product name, version and contact appear in the
    // expected text.
    reporter.report(exceptions::GuardException("Could not guard 'mpop'."), "GuiDialog::OnTimer", "GuiDialog",
                    812);
    const auto& shown = onlyBox();
    EXPECT_EQ(shown.caption, "Yarrow Spam Filter Error");
    EXPECT_EQ(shown.icon, MessageBox::Icon::kError);
    EXPECT_EQ(shown.text,
              "An unexpected Exception occured. Please help us to improve this product by e-mailing us this "
              "message.\nYou can press CTRL+C to copy it. E-mail: See homepage\n\n"
              "Yarrow Spam Filter v3.00\n"
              "Could not guard 'mpop'.\n"
              "Method: GuiDialog::OnTimer\n"
              "GuiDialog (812)");
}

TEST_F(ExceptionMessageBoxReporterImplTest, UnknownExceptionEndsWithTheLastErrorAsItWasOnEntry) {
    reporter.setProductName("Yarrow");
    reporter.setVersion("4.1");
    reporter.setContact("help@example.org");
    // Set right before the call: the expected ending is systemErrorText(EACCES), so the report
    // must read errno on entry.
    errno = EACCES;
    reporter.report("brindle::yarrowspam::InterceptorDll::refresh", "InterceptorDll", 97);
    const auto& shown = onlyBox();
    EXPECT_EQ(shown.caption, "Yarrow Error");
    EXPECT_EQ(shown.text,
              "An unexpected ... exception occured. Please help us to improve this product by e-mailing us "
              "this message.\nYou can press CTRL+C to copy it. E-mail: help@example.org\n\n"
              "Yarrow v4.1\n"
              "Method: brindle::yarrowspam::InterceptorDll::refresh\n"
              "InterceptorDll (97)\n" +
                  exceptions::systemErrorText(EACCES));
}

TEST_F(ExceptionMessageBoxReporterImplTest, ShowsACutExceptionTextWhole) {
    const std::string longText(5000, 'x');
    // Exception cuts the 5000-character text to 4095 before the reporter sees it.
    reporter.report(exceptions::IOException(longText), "M", "F", 1);
    const std::string& text = onlyBox().text;
    // The whole 4095-character run stands between the header's newline and the method line, so the
    // reporter shortens nothing further.
    EXPECT_NE(text.find("\n" + std::string(4095, 'x') + "\nMethod: M\nF (1)"), std::string::npos);
    // The absence of any run of 4096 shows that the cut held.
    EXPECT_EQ(text.find(std::string(4096, 'x')), std::string::npos);
}

}  // namespace
