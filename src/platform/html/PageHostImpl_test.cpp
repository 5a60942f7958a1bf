/*
 * Tests the main window's host and the modal switchboard together, playing the browser through
 * PageDialogsImpl's page callbacks against a fake transport and browser. The fixture builds one
 * loop, one PageHostImpl and one PageDialogsImpl that routes to it, and tab() connects and loads a
 * main-window page. Modal runs are nested loops, so page replies are scheduled on the loop
 * (answerModals, later, g_idle_add) and arrive while runModal turns.
 */
#include "platform/html/PageHostImpl.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/html/PageDialogsImpl.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/testing/TestWindow.h"

namespace windows::html {
namespace {

using windows::window::testing::kLimit;
using windows::window::testing::TestWindow;

/// Records what the hosts send, per connection; a test may react to a message (as a page would).
class FakeTransport : public PageTransport {
  public:
    // Logs the message before calling onSend, so a reaction already finds it in sent; every send
    // reports success.
    bool send(std::uint64_t connection, std::string_view text) override {
        sent.emplace_back(connection, std::string(text));
        if (onSend) {
            onSend(connection, std::string(text));
        }
        return true;
    }
    void close(std::uint64_t connection) override { closed.push_back(connection); }

    // Keeps the sending order, so front() is the first message to that connection and back() the
    // latest.
    std::vector<std::string> to(std::uint64_t connection) const {
        std::vector<std::string> result;
        for (const auto& [where, text] : sent) {
            if (where == connection) {
                result.push_back(text);
            }
        }
        return result;
    }

    std::vector<std::pair<std::uint64_t, std::string>> sent;
    std::vector<std::uint64_t> closed;
    // Called on each send with its connection and text; answerModals uses it to play modal pages.
    std::function<void(std::uint64_t, const std::string&)> onSend;
};

// Starts nothing; each address is recorded so tests can count starts and check the address built
// for a window of its own.
class FakeBrowser : public BrowserOpener {
  public:
    bool canOpen() const override { return true; }
    bool open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

/// A page window with one check box, one text and handlers given by the test.
class RecordingWindow : public PageWindow {
  public:
    explicit RecordingWindow(PageHost& host) : _host(host) {}
    // Binds exactly the two ids that tab()'s default load announces; towards the page it writes
    // box and text, from the page it reads BOX's checked state.
    void DoDataExchange(PageExchange& exchange) override {
        exchange.checkBox("BOX", box);
        exchange.innerText("TEXT", text);
    }
    // Logs "ID:click" or "ID:change" before calling onEvent, so a test can run UpdateData inside
    // the event as a real window does.
    bool onPageEvent(std::string_view elementId, PageEvent event) override {
        events.push_back(std::string(elementId) + (event == PageEvent::kClick ? ":click" : ":change"));
        if (onEvent) {
            onEvent(elementId);
        }
        return true;
    }
    void OnDocumentComplete() override { ++loads; }
    void onShowRequest() override { ++showRequests; }

    bool box = false;
    std::string text = "start";
    int loads = 0;
    int showRequests = 0;
    std::vector<std::string> events;
    std::function<void(std::string_view)> onEvent;

  private:
    PageHost& _host;
};

class PageHostTest : public ::testing::Test {
  public:
    // The token t in the start address is what openBrowserAt carries over, giving
    // "...?modal=1&token=t" in the last test.
    PageHostTest()
        : main(transport, loop, browser, "http://127.0.0.1:1/welcome.html?token=t"),
          dialogs(transport, loop, main) {}

    // The "page" query routes the connection to the main host; the default load lists BOX and TEXT
    // with BOX unchecked.
    void tab(std::uint64_t connection,
             const std::string& load = R"({"t":"load","ids":["BOX","TEXT"],"values":{"BOX":{"c":false}}})") {
        dialogs.pageConnected(connection, {{"page", "/welcome.html"}});
        dialogs.pageMessage(connection, load);
    }

    // Members are built in declaration order: main needs the transport, loop and browser, and
    // dialogs needs main.
    windows::window::MessageLoopImpl loop;
    FakeTransport transport;
    FakeBrowser browser;
    PageHostImpl main;
    PageDialogsImpl dialogs;
};

// With no tab and not shown a box would not be seen; a show makes canShow true even before any tab
// exists.
TEST_F(PageHostTest, ShowingOpensTheBrowserOnceAndThenBringsTheTabForward) {
    EXPECT_FALSE(dialogs.canShow()) << "hidden, no tab: a box would not be seen";
    main.show(true);
    EXPECT_TRUE(dialogs.canShow());
    // Still within kOpenPatienceMs of the first start, so the browser is not started a second
    // time.
    main.show(true);
    ASSERT_EQ(browser.opened, std::vector<std::string>{"http://127.0.0.1:1/welcome.html?token=t"});

    tab(1);
    // With tab 1 connected, showing sends focus to it instead of starting a browser; hiding sends
    // hide to every tab.
    main.show(true);
    EXPECT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(transport.to(1).back(), R"({"t":"focus"})");
    main.show(false);
    EXPECT_EQ(transport.to(1).back(), R"({"t":"hide"})");
}

TEST_F(PageHostTest, EventsReachTheWindowAndDataFlowsBothWays) {
    TestWindow handleOwner(loop);
    handleOwner.create();
    RecordingWindow window(main);
    main.attach(window, handleOwner.handle());
    // Set before either tab exists, so each tab receives the caption as its first message once it
    // loads.
    main.setCaption("Yarrow");
    tab(1);
    tab(2);
    EXPECT_EQ(window.loads, 2);
    EXPECT_EQ(transport.to(2).front(), R"({"t":"set","ops":[["caption","","Yarrow"]]})");

    // Reads the event's values (BOX c:true) into the window, derives the text and writes it back;
    // the write reaches every tab, not only tab 2 that sent the event.
    window.onEvent = [&](std::string_view) {
        main.updateData(true);
        window.text = window.box ? "ticked" : "clear";
        main.updateData(false);
    };
    dialogs.pageMessage(2, R"({"t":"event","id":"BOX","kind":"change","values":{"BOX":{"c":true}}})");
    EXPECT_EQ(window.events, std::vector<std::string>{"BOX:change"});
    EXPECT_TRUE(window.box);
    const std::string update = R"({"t":"set","ops":[["checked","BOX",true],["text","TEXT","ticked"]]})";
    EXPECT_EQ(transport.to(1).back(), update);  // every tab shows the window
    EXPECT_EQ(transport.to(2).back(), update);

    // BOX was listed in the loads' ids, MISSING never was, so only the first call succeeds.
    EXPECT_TRUE(main.setOptions("BOX", {{"1", "One"}}));
    EXPECT_FALSE(main.setOptions("MISSING", {{"1", "One"}}));
    main.setDisabled("BOX", true);
    main.setVisible("TEXT", false);
    // Each operation goes out as a message of its own, so the last one to tab 1 holds only the
    // visibility change.
    EXPECT_EQ(transport.to(1).back(), R"({"t":"set","ops":[["visible","TEXT",false]]})");
    main.detach();
}

// The close timer posts WM_CLOSE only for a shown window with a non-zero handle, hence the created
// TestWindow and show(true).
TEST_F(PageHostTest, ClosingTheLastTabClosesTheWindowAfterAMoveBetweenPagesCouldHaveHappened) {
    TestWindow window(loop);
    window.create();
    RecordingWindow page(main);
    main.attach(page, window.handle());
    main.show(true);
    tab(1);
    dialogs.pageClosed(1);
    // Connecting within kCloseGraceMs (2000 ms) stops the timer started by tab 1's close; only tab
    // 2's close lets it run out, giving exactly one WM_CLOSE.
    tab(2);  // a link: the next page connects before the grace ends
    dialogs.pageClosed(2);
    EXPECT_TRUE(loop.runUntil([&] { return window.count(windows::window::WM_CLOSE) == 1; }, kLimit));
    main.detach();
}

TEST_F(PageHostTest, ATabOpenedBeforeTheWindowExistsGetsItsDocumentCompleteOnceTheWindowIsThere) {
    // This tab's load finds no window attached, so only the markup is recorded.
    tab(1);
    RecordingWindow page(main);
    main.attach(page, 0);
    EXPECT_EQ(page.loads, 0) << "not inside attach: the window is still initialising";
    // attach queued an idle callback; the loop run delivers the one OnDocumentComplete to the
    // active tab.
    EXPECT_TRUE(loop.runUntil([&] { return page.loads == 1; }, kLimit));
    main.detach();
}

TEST_F(PageHostTest, OpenRequestsAskTheWindowToShowItself) {
    RecordingWindow page(main);
    main.attach(page, 0);
    // The window counts the request but never calls show, so the host shows itself and, with no
    // tab, starts the browser.
    dialogs.openRequested();
    EXPECT_EQ(page.showRequests, 1);
    EXPECT_EQ(browser.opened.size(), 1u) << "a window that ignores the request is opened anyway";
    main.detach();
}

/// A modal window that answers with the button clicked.
class Box : public PageWindow {
  public:
    // Attaches on construction and detaches on destruction, tying the host's window to the box's
    // lifetime.
    explicit Box(ModalPageHost& host) : _host(host) { _host.attach(*this, 0); }
    ~Box() override { _host.detach(); }
    void DoDataExchange(PageExchange& exchange) override { exchange.checkBox("CHECK", checked); }
    // With onEvent set, every element but YES runs it and the run goes on; otherwise the box reads
    // its check box and ends with 1 for YES, 0 for any other element.
    bool onPageEvent(std::string_view id, PageEvent) override {
        if (id == "yarrow-window") {
            return false;  // a window of its own reporting its place
        }
        if (onEvent && id != "YES") {
            onEvent();
            return true;
        }
        _host.updateData(true);
        _host.endModal(id == "YES" ? 1 : 0);
        return true;
    }
    std::function<void()> onEvent;
    void OnDocumentComplete() override { ++loads; }
    bool checked = false;
    int loads = 0;

  private:
    ModalPageHost& _host;
};

/// Plays the page of every modal window offered: connects it as the next connection, loads it and
/// then sends `message`.
void answerModals(FakeTransport& transport, PageDialogsImpl& dialogs, std::uint64_t& nextConnection,
                  std::string message) {
    // Reacts only to a modal offer; the id is cut between "id": and the next comma, so
    // {"t":"modal","id":1,...} gives "1", and each offer takes the next connection number.
    transport.onSend = [&, message](std::uint64_t, const std::string& text) {
        if (text.find(R"("t":"modal")") == std::string::npos) {
            return;
        }
        const std::string id = text.substr(text.find("\"id\":") + 5,
                                           text.find(',', text.find("\"id\":")) - text.find("\"id\":") - 5);
        // nextConnection is captured by reference, so the test's counter must outlive every offer.
        const std::uint64_t connection = nextConnection++;
        // As a real page, later: from the loop, while runModal turns it.
        auto* step = new std::function<void()>([&dialogs, connection, id, message] {
            dialogs.pageConnected(connection, {{"modal", id}});
            // The load announces CHECK and YES, so the answer's CHECK value can be read by
            // updateData.
            dialogs.pageMessage(connection, R"({"t":"load","ids":["CHECK","YES"],"values":{}})");
            dialogs.pageMessage(connection, message);
        });
        g_idle_add(
            [](gpointer data) {
                auto* run = static_cast<std::function<void()>*>(data);
                (*run)();
                delete run;
                return G_SOURCE_REMOVE;
            },
            step);
    };
}

// The click from tab 1 after both loads makes it the tab used last, so the offer goes to tab 1.
// The modal page connects as 10, answers YES with CHECK ticked, and ending the run sends close to
// 10 and leaves no modal running.
TEST_F(PageHostTest, AModalWindowRunsOverTheTabUsedLastWithItsOwnConnection) {
    tab(1);
    tab(2);
    dialogs.pageMessage(1, R"({"t":"event","id":"X","kind":"click","values":{}})");  // tab 1 used last
    std::uint64_t next = 10;
    answerModals(transport, dialogs, next,
                 R"({"t":"event","id":"YES","kind":"click","values":{"CHECK":{"c":true}}})");
    const std::unique_ptr<ModalPageHost> host = dialogs.createModal("message.html");
    Box box(*host);
    EXPECT_EQ(host->runModal(), 1);
    EXPECT_TRUE(box.checked);
    EXPECT_EQ(box.loads, 1);
    EXPECT_EQ(transport.to(1).front(), R"({"t":"modal","id":1,"page":"/message.html"})");
    EXPECT_TRUE(transport.to(2).empty() || transport.to(2).back().find("modal") == std::string::npos);
    EXPECT_EQ(transport.to(10).back(), R"({"t":"close"})");
    EXPECT_EQ(dialogs.running(), 0u);
}

// No tab and the main window not shown: the box waits without starting a browser until the idle
// callback connects page 1, which then receives the offer.
TEST_F(PageHostTest, AModalWindowWithoutATabWaitsForTheNextPage) {
    std::uint64_t next = 10;
    answerModals(transport, dialogs, next, R"({"t":"event","id":"NO","kind":"click","values":{}})");
    // Given with a leading slash here and without one in the test above, the offer names
    // "/message.html" both times.
    const std::unique_ptr<ModalPageHost> host = dialogs.createModal("/message.html");
    Box box(*host);
    g_idle_add(
        [](gpointer data) {
            auto* test = static_cast<PageHostTest*>(data);
            test->dialogs.pageConnected(1, {{"page", "/welcome.html"}});
            test->dialogs.pageMessage(1, R"({"t":"load","ids":[],"values":{}})");
            return G_SOURCE_REMOVE;
        },
        this);
    EXPECT_EQ(host->runModal(), 0);
    EXPECT_TRUE(browser.opened.empty()) << "a hidden window's box does not open the browser";
    EXPECT_EQ(transport.to(1).front(), R"({"t":"modal","id":1,"page":"/message.html"})");
}

// Nothing is open, so the first action does not run within 50 ms; tab 1's load runs it from the
// loop, and a later action runs while the tab is open, keeping the order.
TEST_F(PageHostTest, WhatWaitsForAPageRunsOnceOneHasLoadedAndAtOnceWhileOneIsOpen) {
    std::vector<std::string> ran;
    dialogs.whenShown([&] { ran.push_back("first"); });
    EXPECT_FALSE(loop.runUntil([&] { return !ran.empty(); }, std::chrono::milliseconds(50)));
    tab(1);
    EXPECT_TRUE(loop.runUntil([&] { return ran.size() == 1; }, kLimit));
    dialogs.whenShown([&] { ran.push_back("second"); });
    EXPECT_TRUE(loop.runUntil([&] { return ran.size() == 2; }, kLimit));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

// Page 5 becomes the modal's connection; 6, a second page for the same modal, and 7, for an
// unknown id, are closed. Closing 5 ends the run with 0 as the close box would, and 5 is not
// closed by the host.
TEST_F(PageHostTest, AModalWindowWhosePageIsClosedEndsAsByItsCloseBoxAndStrangersAreTurnedAway) {
    tab(1);
    const std::unique_ptr<ModalPageHost> host = dialogs.createModal("/message.html");
    Box box(*host);
    g_idle_add(
        [](gpointer data) {
            auto* test = static_cast<PageHostTest*>(data);
            test->dialogs.pageConnected(5, {{"modal", "1"}});
            test->dialogs.pageConnected(6, {{"modal", "1"}});   // a second page for the same window
            test->dialogs.pageConnected(7, {{"modal", "99"}});  // no such window
            test->dialogs.pageClosed(5);
            return G_SOURCE_REMOVE;
        },
        this);
    EXPECT_EQ(host->runModal(), 0);
    EXPECT_EQ(transport.closed, (std::vector<std::uint64_t>{6, 7}));
}

/// Runs `step` from the loop, as a page's messages arrive while runModal turns it.
void later(std::function<void()> step, unsigned delayMs = 0) {
    auto* run = new std::function<void()>(std::move(step));
    g_timeout_add(
        delayMs,
        [](gpointer data) {
            auto* call = static_cast<std::function<void()>*>(data);
            (*call)();
            delete call;
            return G_SOURCE_REMOVE;
        },
        run);
}

// With a placement and fromPage true, the offer to tab 1 carries the rectangle. The page's
// yarrow-window value "x,y,w,h" changes to 30,40,800,500; Box refuses the event but the host keeps
// it as placement. Closing 5 and connecting 6 at once is a reload: nothing is closed, the box sees
// two loads, and YES comes on 6 after 50 ms.
TEST_F(PageHostTest, AWindowOfItsOwnOpensFromThePageSurvivesAReloadAndKeepsItsPlace) {
    tab(1);
    dialogs.pageMessage(1, R"({"t":"event","id":"X","kind":"click","values":{}})");
    const std::unique_ptr<ModalPageHost> host =
        dialogs.createWindow("/trainingarena.html", WindowPlacement{10, 20, 700, 450}, true);
    Box box(*host);
    later([&] {
        dialogs.pageConnected(5, {{"modal", "1"}});
        dialogs.pageMessage(5,
                            R"({"t":"load","ids":["YES"],"values":{"yarrow-window":{"v":"10,20,700,450"}}})");
        dialogs.pageMessage(
            5,
            R"({"t":"event","id":"yarrow-window","kind":"change","values":{"yarrow-window":{"v":"30,40,800,500"}}})");
        dialogs.pageClosed(5);  // a reload: the page comes back at once
        dialogs.pageConnected(6, {{"modal", "1"}});
        dialogs.pageMessage(6, R"({"t":"load","ids":["YES"],"values":{}})");
    });
    later([&] { dialogs.pageMessage(6, R"({"t":"event","id":"YES","kind":"click","values":{}})"); }, 50);
    EXPECT_EQ(host->runModal(), 1);
    EXPECT_EQ(box.loads, 2);
    EXPECT_EQ(
        transport.to(1).front(),
        R"({"t":"modal","id":1,"page":"/trainingarena.html","window":{"x":10,"y":20,"w":700,"h":450}})");
    ASSERT_TRUE(host->placement().has_value());
    EXPECT_EQ(host->placement()->x, 30);
    EXPECT_EQ(host->placement()->width, 800);
    EXPECT_EQ(host->placement()->height, 500);
    EXPECT_TRUE(transport.closed.empty());
}

// Without a click the window's page opens through the browser at its own path with modal=1, the
// start address's token joined by '&'. A click in that window opens a message box, which runs
// nested inside the outer run's event.
TEST_F(PageHostTest, AWindowOfItsOwnWithoutAClickOpensAsATabAndItsModalsOpenOverIt) {
    tab(1);
    const std::unique_ptr<ModalPageHost> host =
        dialogs.createWindow("/trainingarena.html", std::nullopt, false);
    Box box(*host);
    std::int32_t inner = -1;
    later([&] {
        dialogs.pageConnected(5, {{"modal", "1"}});
        dialogs.pageMessage(5, R"({"t":"load","ids":["YES"],"values":{}})");
        // A click in the window opens a message box: it is offered to this window's page.
        dialogs.pageMessage(5, R"({"t":"event","id":"OPEN","kind":"click","values":{}})");
    });
    box.onEvent = [&] {
        const std::unique_ptr<ModalPageHost> message = dialogs.createModal("/message.html");
        Box inside(*message);
        later([&] {
            dialogs.pageConnected(7, {{"modal", "2"}});
            dialogs.pageMessage(7, R"({"t":"load","ids":["YES"],"values":{}})");
            dialogs.pageMessage(7, R"({"t":"event","id":"YES","kind":"click","values":{}})");
        });
        inner = message->runModal();
        dialogs.pageClosed(5);  // the browser window is closed: after the patience, the close box
    };
    EXPECT_EQ(host->runModal(), 0);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(browser.opened,
              std::vector<std::string>{"http://127.0.0.1:1/trainingarena.html?modal=1&token=t"});
    // The inner box is offered to connection 5, the window page used last, rather than to tab 1.
    EXPECT_EQ(transport.to(5).front(), R"({"t":"modal","id":2,"page":"/message.html"})");
}

}  // namespace
}  // namespace windows::html
