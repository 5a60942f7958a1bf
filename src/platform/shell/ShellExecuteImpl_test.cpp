/*
 * Checks uriFor's conversions and that open reports an address no handler accepts.
 */
#include "platform/shell/ShellExecuteImpl.h"

#include <gtest/gtest.h>

#include <string>

#include "support/exceptions/Exceptions.h"

namespace {

using windows::shell::ShellExecuteImpl;

TEST(ShellExecuteImplTest, PathsBecomeEscapedFileAddressesAndAddressesStayAsTheyAre) {
    // Spaces in a path are percent-escaped as %20, while file: and https: addresses pass through
    // unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/alice/.local/share/brindlehq/Yarrow Spam Filter 3.00/training",
         "file:///home/alice/.local/share/brindlehq/Yarrow%20Spam%20Filter%203.00/training"},
        {"/opt/yarrow/manual.html", "file:///opt/yarrow/manual.html"},
        {"file:///opt/yarrow/manual.html", "file:///opt/yarrow/manual.html"},
        {"https://www.yarrowspamfilter.org/donate", "https://www.yarrowspamfilter.org/donate"},
    };
    for (const auto& [target, uri] : cases) {
        EXPECT_EQ(ShellExecuteImpl::uriFor(target), uri);
    }
}

TEST(ShellExecuteImplTest, AnAddressNoProgramCanOpenIsAnErrorNamingIt) {
    ShellExecuteImpl shell;
    try {
        // A made-up scheme has no handler, so the launch must fail. Only the start of the message
        // is compared, because GIO's reason text varies.
        shell.open("x-yarrow-no-such-scheme:nothing");
        FAIL() << "opened";
    } catch (const exceptions::ShellExecuteException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not open 'x-yarrow-no-such-scheme:nothing'.\n\n", 0), 0u)
            << e.what();
    }
}

}  // namespace
