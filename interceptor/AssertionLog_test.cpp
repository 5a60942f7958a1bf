/*
 * Tests AssertionLog on a file in a temporary folder, with the clock replaced by the fixture's
 * now, so time moves only when a test advances it. One test checks that repeats within a minute
 * are counted and that their tally goes out with the next written copy or at destruction. The
 * other fills the file past its limit and checks that only the newest whole reports remain, after
 * a notice.
 */
#include "interceptor/AssertionLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/TempFolder.h"

namespace interceptor {
namespace {

class AssertionLogTest : public ::testing::Test {
  protected:
    std::string text() {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    std::size_t count(const std::string& needle) {
        const auto all = text();
        std::size_t found = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) {
            ++found;
        }
        return found;
    }

    testsupport::TempFolder folder;
    std::string path = folder.file("dllassertions.txt");
    AssertionLog::Clock::time_point now{};
    // The log is held by pointer so a test can destroy it early and read what the destructor
    // writes; the clock lambda reads now through this.
    std::unique_ptr<AssertionLog> log = [this] {
        auto made = std::make_unique<AssertionLog>(path);
        made->setClockForTesting([this] { return now; });
        return made;
    }();
};

// 500 copies 10 ms apart span 4.99 s, so the first is written and 499 are counted. 60 s later the
// next copy is written with "499 more", the last one is counted again, and only the destructor
// writes it as "1 more".
TEST_F(AssertionLogTest, ARepeatedReportIsCountedAndWrittenOnceAMinuteAtMost) {
    for (int i = 0; i < 500; ++i) {
        log->report("a frame of an unknown kind");
        now += std::chrono::milliseconds(10);
    }
    log->report("something else");
    now += std::chrono::seconds(60);
    log->report("a frame of an unknown kind");
    log->report("a frame of an unknown kind");
    EXPECT_EQ(count("Interceptor report: "), 3u);
    EXPECT_EQ(count("Interceptor report: a frame of an unknown kind (and 499 more like it since the last "
                    "report)\n"),
              1u);
    log.reset();  // the one counted since is written at the end
    EXPECT_EQ(count("Interceptor report: a frame of an unknown kind (and 1 more like it since the last "
                    "report)\n"),
              1u);
}

TEST_F(AssertionLogTest, KeepsOnlyTheNewestWholeReports) {
    // About 1.2 MB in all: the file is cut back once.
    for (int i = 0; i < 300; ++i) {
        // Each block is about 4.15 KB, so 300 of them pass the 1 MiB limit once. The cut keeps
        // about 512 KiB of old reports, and the remaining reports are appended after them.
        log->report("report " + std::to_string(i) + " " + std::string(4000, '.'));
    }
    const auto all = text();
    EXPECT_LE(all.size(), AssertionLog::kMaxBytes);
    // At least kKeptBytes remain because the cut keeps about that much and later reports are added
    // to it.
    EXPECT_GE(all.size(), AssertionLog::kKeptBytes);
    EXPECT_TRUE(
        all.starts_with("(Older reports were removed to keep this file small.)\n\n"
                        "----------------------------------------\nInterceptor report: report "))
        << all.substr(0, 200);
    EXPECT_EQ(all.find("report 0 "), std::string::npos);
    EXPECT_NE(all.find("report 299 "), std::string::npos);
}

}  // namespace
}  // namespace interceptor
