/*
 * Checks ProgressLine's rate limiting and in-place rewriting, with times set by hand from a
 * default start point. Also checks the figures from MailboxTraining::progressText.
 */
#include "tools/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "spamfilter/MailboxReader.h"
#include "tools/MailboxTraining.h"

namespace tools {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLineTest, RewritesInPlaceOnATerminal) {
    std::ostringstream out;
    const ProgressLine::Clock::time_point start{};
    {
        ProgressLine line(out, true, start);
        line.update("early", start + 50ms);  // too soon after the start
        // At 100ms the interval has passed exactly, so this text shows; 150ms is only 50ms after
        // it.
        line.update("longer text", start + 100ms);
        line.update("short", start + 150ms);  // too soon
        line.update("short", start + 200ms);
    }
    // The shorter text blanks the rest of the longer one; the line is cleared at the end.
    EXPECT_EQ(out.str(), "\rlonger text\rshort      \rshort\r     \r");
}

TEST(ProgressLineTest, WritesSparseWholeLinesElsewhere) {
    std::ostringstream out;
    const ProgressLine::Clock::time_point start{};
    {
        ProgressLine line(out, false, start);
        line.update("a", start + 1s);
        // Only 5s and 10s come a full kLogInterval after the last line shown; 9s is only 4s after
        // "b".
        line.update("b", start + 5s);
        line.update("c", start + 9s);
        line.update("d", start + 10s);
    }
    EXPECT_EQ(out.str(), "b\nd\n");
}

TEST(ProgressLineTest, ProgressTextNamesThePathAndTheFigures) {
    brindle::yarrowspam::MailboxReader::Progress progress;
    // 3 MB of 12 MB gives "3.0 of 12.0 MB" and 25%; a single message takes the singular word.
    progress.messages = 1;
    progress.bytesDone = 3 * 1024 * 1024;
    progress.bytesTotal = 12 * 1024 * 1024;
    EXPECT_EQ(MailboxTraining::progressText("Inbox", progress),
              "Reading Inbox: 1 message, 3.0 of 12.0 MB (25%)");
    progress.messages = 4200;
    progress.skipped = 2;
    EXPECT_EQ(MailboxTraining::progressText("Inbox", progress),
              "Reading Inbox: 4200 messages, 3.0 of 12.0 MB (25%), 2 skipped");
}

}  // namespace
}  // namespace tools
