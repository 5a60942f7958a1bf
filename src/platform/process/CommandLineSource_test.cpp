/*
 * Tests readOwnCommandLine. With no argument it reads this process's own arguments. Given a path,
 * it splits that file's content at NUL bytes. A path that cannot be read raises IOException whose
 * text is kCommandLineUnreadableText, then the path, then the system error text. Each splitting
 * case writes its content to a file in a temporary folder and reads it back.
 */
#include "platform/process/CommandLineSource.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLineSourceTest, ReadsThisProcesssArguments) {
    const Arguments arguments = windows::process::readOwnCommandLine();
    ASSERT_FALSE(arguments.empty());
    EXPECT_TRUE(arguments[0].ends_with("yarrow_platform_test")) << arguments[0];
}

TEST(CommandLineSourceTest, SplitsAtNulsKeepingEmptyArguments) {
    using namespace std::string_literals;
    struct Case {
        std::string content;
        Arguments expected;
    };
    // A trailing NUL ends the last argument and does not start an empty one. Two NULs in a row
    // give an empty argument, content with no NUL is one argument, and empty content gives no
    // arguments.
    const Case cases[] = {
        {"prog\0-minimized\0"s, {"prog", "-minimized"}},
        {"prog\0\0with blank\0"s, {"prog", "", "with blank"}},
        {"rewritten title"s, {"rewritten title"}},
        {""s, {}},
    };
    testsupport::TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.file("cmdline");
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before the read below. trunc replaces the previous case's content.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(windows::process::readOwnCommandLine(path), c.expected);
    }
}

TEST(CommandLineSourceTest, AnUnreadableSourceRaisesWithTheSystemError) {
    testsupport::TempFolder folder;
    const std::string path = folder.file("missing");
    try {
        windows::process::readOwnCommandLine(path);
        ADD_FAILURE() << "no exception";
    } catch (const exceptions::IOException& e) {
        EXPECT_EQ(std::string(e.what()), windows::process::kCommandLineUnreadableText + path + "'. " +
                                             exceptions::systemErrorText(ENOENT));
    }
}

}  // namespace
