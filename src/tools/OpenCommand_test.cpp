/*
 * Tests OpenCommand against a real HtmlHost that serves one page from a temporary runtime folder.
 * The command finds the host only through the address file in that folder. Open requests reach the
 * host while the test thread runs the host's message loop.
 */
#include "tools/OpenCommand.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "platform/html/HtmlHost.h"
#include "platform/html/OpenRequest.h"
#include "platform/html/PageAddressFile.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/testing/TestWindow.h"
#include "support/TempFolder.h"

namespace tools {
namespace {

// Counts open calls instead of starting a browser; canOpen always answers true.
class CountingBrowser : public windows::html::BrowserOpener {
  public:
    bool canOpen() const override { return true; }
    bool open(const std::string&) override {
        ++opened;
        return true;
    }
    int opened = 0;
};

const windows::html::PageResource kPages[] = {{"/welcome.html", "text/html", "<p>hi</p>"}};

TEST(OpenCommand, FindsTheRunningApplicationByItsAddressFile) {
    const testsupport::TempFolder folder;
    std::ostringstream out, err;
    // No host exists yet, so the folder has no address file and the command reports that nothing
    // is running.
    EXPECT_EQ(OpenCommand(folder.path().string(), out, err).run({}), 2);
    EXPECT_NE(err.str().find(OpenCommand::kNotRunning), std::string::npos) << err.str();
    EXPECT_EQ(OpenCommand(folder.path().string(), out, err).run({"--nonsense"}), 1);

    windows::window::MessageLoopImpl loop;
    CountingBrowser browser;
    windows::html::HtmlHost host(kPages, loop, browser, {.runtimeFolder = folder.path().string()});
    std::ostringstream printed;
    // --print-url returns the address without contacting the host, so no loop has to run.
    EXPECT_EQ(OpenCommand(folder.path().string(), printed, err).run({"--print-url"}), 0);
    EXPECT_EQ(printed.str(), host.address() + "\n");

    // The request is answered by the host on this thread's loop, so the command runs on another.
    std::ostringstream openOut, openErr;
    std::future<int> status = std::async(
        std::launch::async, [&] { return OpenCommand(folder.path().string(), openOut, openErr).run({}); });
    // runUntilReady runs the loop until the command's future is ready. The command runs on another
    // thread because the request can only be answered while this thread runs the loop.
    ASSERT_TRUE(windows::window::testing::runUntilReady(loop, status));
    EXPECT_EQ(status.get(), 0) << openErr.str();
    EXPECT_EQ(browser.opened, 1) << "no window was attached, so the host opened the browser itself";
}

TEST(OpenCommand, SaysWhyTheWindowCouldNotBeOpened) {
    const testsupport::TempFolder folder;
    const std::string runtimeFolder = folder.path().string();
    windows::window::MessageLoopImpl loop;
    CountingBrowser browser;
    windows::html::HtmlHost host(kPages, loop, browser, {.runtimeFolder = runtimeFolder});
    // Swapping the last character between '0' and '1' always changes it. The result is the live
    // host's address with a wrong token.
    std::string forged = host.address();  // the token ends the address
    forged.back() = forged.back() == '0' ? '1' : '0';
    std::string ended;
    {
        // gone writes its address and is destroyed at the end of the block, which leaves an
        // address nothing listens on.
        const windows::html::HtmlHost gone(kPages, loop, browser, {.runtimeFolder = runtimeFolder});
        ended = gone.address();
    }

    const struct {
        const char* what;
        std::string address;
        std::string reason;
    } cases[] = {
        {"the address of another run", forged, std::string(windows::html::OpenRequest::kAnswered) + "403"},
        {"an application that has ended", ended, "Could not connect to 127.0.0.1: Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the address file, so the command reads exactly that case's address.
        windows::html::PageAddressFile::write(runtimeFolder, c.address);
        std::ostringstream out, err;
        std::future<int> status =
            std::async(std::launch::async, [&] { return OpenCommand(runtimeFolder, out, err).run({}); });
        ASSERT_TRUE(windows::window::testing::runUntilReady(loop, status));
        EXPECT_EQ(status.get(), 2);
        EXPECT_EQ(err.str(), "yarrow: the application's window could not be opened: " + c.reason + "\n");
    }
    // Neither refused request led the host to open the browser.
    EXPECT_EQ(browser.opened, 0);
}

}  // namespace
}  // namespace tools
