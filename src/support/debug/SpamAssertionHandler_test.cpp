/*
 * Tests four behaviours of the handler: the box text before configuration, appending to a log in a
 * memory file system, the split between the configured contact and the fixed address, and that an
 * unwritable log shows a second box instead of throwing. Each test gets a fresh reporter, file
 * system and handler from the fixture.
 */
#include "support/debug/SpamAssertionHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MemoryFileSystem.h"
#include "support/debug/Assertion.h"
#include "support/debug/AssertionHandler.h"
#include "support/interaction/ErrorReporter.h"

namespace {

// Keeps each text the handler would show, in order, so tests can compare whole boxes.
class RecordingErrorReporter : public util::interaction::ErrorReporter {
  public:
    void report(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class SpamAssertionHandlerTest : public ::testing::Test {
  protected:
    RecordingErrorReporter reporter;
    testsupport::MemoryFileSystem files;
    debug::SpamAssertionHandler handler{reporter, files};
};

constexpr const char* kLog = "/home/u/.local/share/yarrowspamfilter/log/guiassertions.txt";

TEST_F(SpamAssertionHandlerTest, ShowsTheAssertionUnderTheProductsPleaBeforeStartUpConfiguresIt) {
    // With nothing set, the defaults fill the box: the default product name, "?" as the version
    // and the fixed address as the contact.
    handler.report("ASSERTION TEXT\n");
    ASSERT_EQ(reporter.texts.size(), 1u);
    EXPECT_EQ(reporter.texts[0],
              "Spam Filter v?\n"
              "An assertion failed. This happens when something goes wrong in the program.\n"
              "Please help us to improve our program by emailing us the text in this message box.\n"
              "Press CTRL+C to copy this text. Thank you!\n\n"
              "Our email address: support@yarrowspamfilter.org\n\n"
              "### Assertion ###\n"
              "ASSERTION TEXT\n\n");
    // Without a log path, report never touches the files.
    EXPECT_EQ(files.saves, 0);  // no log path yet
}

TEST_F(SpamAssertionHandlerTest, AppendsEachAssertionTextToTheLogOnceAPathIsSet) {
    handler.setLogPath(kLog);
    // The file is put after setLogPath but before the first report. The size is read on the first
    // append, so the earlier content is kept and counted.
    files.put(kLog, "earlier\n");
    handler.report("first\n");
    handler.report("second\n");
    // Appends add the texts as given, with no separator of their own.
    EXPECT_EQ(files.text(kLog), "earlier\nfirst\nsecond\n");
    // Different texts are different keys, so neither counts as a repeat and both are shown.
    EXPECT_EQ(reporter.texts.size(), 2u);
}

TEST_F(SpamAssertionHandlerTest, TheBoxNamesTheConfiguredContactAndTheAssertionTheFixedAddress) {
    handler.setProductName("Yarrow Spam Filter");
    handler.setVersion("3.10");
    handler.setContact("See homepage");
    // contact() ignores setContact.
    EXPECT_EQ(handler.contact(), "support@yarrowspamfilter.org");
    {
        // Only inside the braces does the installer route the assertion macro's text to this
        // handler.
        debug::AssertionHandlerInitializer installer(handler);
        // The condition is false, so the macro fires once, with its description.
        DEBUG_ASSERT_DESCRIBED(2 < 1, "order");
    }
    ASSERT_EQ(reporter.texts.size(), 1u);
    const std::string& text = reporter.texts[0];
    EXPECT_TRUE(text.starts_with("Yarrow Spam Filter v3.10\nAn assertion failed."));
    // The configured contact goes in the plea, while the assertion text below it has the assertion
    // code's own format.
    EXPECT_NE(text.find("Our email address: See homepage\n\n### Assertion ###\n"
                        "----------------------------------------\nAssertion failed. Message: 2 < 1\n"
                        "Description: order\nFile: SpamAssertionHandler_test\n"),
              std::string::npos);
    // The assertion text still names the fixed address, not the configured contact.
    EXPECT_NE(text.find("Please contact support@yarrowspamfilter.org and include this message.\n"),
              std::string::npos);
}

// Assertions are raised in destructors and noexcept code too: a log that cannot be written must not
// turn one into an exception, nor be lost silently.
TEST_F(SpamAssertionHandlerTest, AnUnwritableLogIsReportedInsteadOfRaised) {
    handler.setLogPath(kLog);
    // Marking the path as failing makes the memory file system's save throw for it.
    files.failingPaths.insert(kLog);
    EXPECT_NO_THROW(handler.report("text\n"));
    // The first box is the assertion; the second names the log and the file error.
    ASSERT_EQ(reporter.texts.size(), 2u);
    const std::string log = kLog;
    EXPECT_EQ(reporter.texts[1],
              "The assertion above could not be added to the log file '" + log +
                  "'.\nAn error occurred when trying to open the file for writing.\nFilename: '" + log +
                  "'.");
}

}  // namespace
