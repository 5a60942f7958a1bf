/*
 * Tests assertion reporting. It checks the exact report layout, source naming from paths and plain
 * names, and delivery to an installed handler that is cleared when the initializer goes away. It
 * also checks the fallback to standard output and "assertion.txt", both with no handler and with a
 * handler whose report throws. fallbackOutput runs the raising code in a temporary current folder
 * and returns the printed text together with the logged text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/RecordingAssertionHandler.h"
#include "support/TempFolder.h"
#include "support/debug/Assertion.h"
#include "support/debug/AssertionHandler.h"

namespace {

using RecordingHandler = testsupport::RecordingAssertionHandler;

// The expected text has a blank line after "Occurred" and another after the closing rule.
TEST(AssertionTest, ComposesTheReportWithAndWithoutDescription) {
    const std::string expected =
        "----------------------------------------\n"
        "Assertion failed. Message: a < b\n"
        "Description: sizes differ\n"
        "File: Lane\nLine: 42\nOccurred: Sat Dec 12 17:25:24 2026\n\n"
        "Please contact you and include this message.\n"
        "Thank you for helping us improve the software.\n"
        "----------------------------------------\n\n";
    EXPECT_EQ(
        debug::composeAssertionText("a < b", "sizes differ", "Lane", 42, "Sat Dec 12 17:25:24 2026", "you"),
        expected);
    const std::string plain =
        debug::composeAssertionText("x", nullptr, "F", 1, "Sat Dec 12 17:25:24 2026", "you");
    // A null description leaves out the whole line.
    EXPECT_EQ(plain.find("Description:"), std::string::npos);
}

// Covers forward and back slashes, a bare file, a name without an extension, the empty string and
// null.
TEST(AssertionTest, NamesTheSourceByItsClassAsEveryReportDoes) {
    const struct {
        const char* given;
        const char* name;
    } cases[] = {
        {"/work/src/spamfilter/SpamCutoffImpl.cpp", "SpamCutoffImpl"},
        {"src\\app\\GuiDialog.cpp", "GuiDialog"},
        {"InterceptorDll.cpp", "InterceptorDll"},
        {"SpamCutoffImpl", "SpamCutoffImpl"},
        {"gui", "gui"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug::sourceName(c.given), c.name) << (c.given != nullptr ? c.given : "null");
    }
}

// The inner block ends the initializer, so the slot is null again by the final check.
// DEBUG_ASSERT(true) reports nothing, so exactly one report is expected.
TEST(AssertionTest, GoesToTheInstalledHandlerWithSourceNameAndItsContact) {
    RecordingHandler handler;
    {
        debug::AssertionHandlerInitializer installer(handler);
        DEBUG_ASSERT_DESCRIBED(1 + 1 == 3, "arithmetic");
        DEBUG_ASSERT(true);
    }
    ASSERT_EQ(handler.reports.size(), 1u);
    const std::string& text = handler.reports[0];
    // __FILE__ of this test reduces to "Assertion_test".
    EXPECT_NE(text.find("Message: 1 + 1 == 3\nDescription: arithmetic\nFile: Assertion_test\n"),
              std::string::npos);
    EXPECT_NE(text.find("Please contact help@example.org and include"), std::string::npos);
    EXPECT_EQ(debug::installedAssertionHandler(), nullptr);
}

// Runs `raise` in a fresh current folder; returns what it printed and what "assertion.txt" got.
template <typename Raise>
std::pair<std::string, std::string> fallbackOutput(Raise raise) {
    // The fallback writes into the current folder, so the test switches into a temporary one and
    // switches back before reading the log.
    testsupport::TempFolder folder;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    testing::internal::CaptureStdout();
    raise();
    const std::string printed = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(previous);

    std::ifstream log(folder.file("assertion.txt"));
    std::stringstream content;
    content << log.rdbuf();
    return {printed, content.str()};
}

TEST(AssertionTest, WithoutHandlerAppendsToAssertionTxtInTheCurrentFolder) {
    const auto [printed, logged] = fallbackOutput([] {
        DEBUG_ASSERT(false);
        DEBUG_ASSERT(0 == 1);
    });
    // Each report goes identically to stdout and the log, so after two appends they are equal.
    EXPECT_EQ(logged, printed);
    EXPECT_NE(printed.find("Message: false\n"), std::string::npos);
    EXPECT_NE(printed.find("Message: 0 == 1\n"), std::string::npos);
    EXPECT_NE(printed.find("Please contact the developers and include"), std::string::npos);
}

// Only report() throws; contact() works, so the composed text still names this handler's contact.
class ThrowingHandler : public debug::AssertionHandler {
  public:
    void report(const std::string&) override { throw std::runtime_error("box host gone"); }
    std::string contact() const override { return "help@example.org"; }
};

// An assertion in a destructor or noexcept function must never become an exception.
TEST(AssertionTest, AFailingHandlerFallsBackToAssertionTxtWithoutRaising) {
    ThrowingHandler handler;
    debug::AssertionHandlerInitializer installer(handler);
    // reportAssertionText catches the throw from report() and falls back; the lambda returns
    // normally.
    const auto [printed, logged] = fallbackOutput([] { DEBUG_ASSERT_DESCRIBED(false, "in a destructor"); });
    EXPECT_EQ(logged, printed);
    EXPECT_NE(printed.find("Message: false\nDescription: in a destructor\n"), std::string::npos);
    EXPECT_NE(printed.find("Please contact help@example.org and include"), std::string::npos);
}

}  // namespace
