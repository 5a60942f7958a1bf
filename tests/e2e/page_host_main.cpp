// yarrow_page_test_host: the HTML host with one test window (pages/host_test.html), for the browser
// tests and the page benchmark. Prints "ADDRESS <address with token>" on standard output once it
// serves, then runs until SIGTERM or SIGINT. Message boxes go through the application's own
// PageMessageBox and MessageDialog; file dialogs start in $YARROW_FILE_DIALOG_FOLDER when set.
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/MessageDialog.h"
#include "app/PageMessageBox.h"
#include "platform/html/BrowserOpener.h"
#include "platform/html/PageDialogsImpl.h"
#include "platform/html/PageHostImpl.h"
#include "platform/html/PageServer.h"
#include "platform/messagebox/StandardErrorMessageBox.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/TerminationSignalHandler.h"
#include "platform/window/Window.h"

namespace {

using namespace windows::html;

/// The browser is the test's: the host never starts one.
class NoBrowser : public BrowserOpener {
  public:
    // Both answers are false, so asking this opener whether it can open a browser, or to open one,
    // always fails.
    bool canOpen() const override { return false; }
    bool open(const std::string&) override { return false; }
};

// Acts both as a message-loop window and as the page's handler. DoDataExchange ties its fields to
// element ids. onPageEvent changes them on clicks and then writes them back with
// updateData(false).
class TestWindow : public windows::window::Window, public PageWindow {
  public:
    TestWindow(windows::window::MessageLoop& loop, PageHost& host, PageDialogs& dialogs,
               util::interaction::MessageBox& box)
        : Window(loop), _host(host), _dialogs(dialogs), _box(box) {}

    // Runs through the host's updateData. onPageEvent calls updateData(true) before reading fields
    // and updateData(false) after changing them. ECHO_SELECT is bound twice, so one exchange
    // covers both its index and its value.
    void DoDataExchange(PageExchange& exchange) override {
        exchange.innerText("COUNT_TEXT", _count);
        exchange.checkBox("ECHO_BOX", _box1);
        exchange.selectIndex("ECHO_SELECT", _index);
        exchange.selectValue("ECHO_SELECT", _value);
        exchange.selectValue("ECHO_NAME", _name);
        exchange.innerText("ECHO_TEXT", _echo);
        // _hostile holds a script tag and an onerror handler; a page that ran them would set
        // window.pwned.
        exchange.innerText("HOSTILE_TEXT", _hostile);
        exchange.innerText("LOAD_COUNT", _loads);
        exchange.innerText("MESSAGE_RESULT", _message);
        exchange.innerText("FILE_RESULT", _file);
    }

    // Counts every completed load, so a reload shows 2, then 3, and so on. It then refreshes the
    // page with the same updateData(false) call onPageEvent uses.
    void OnDocumentComplete() override {
        _loads = std::to_string(++_loadCount);
        _host.updateData(false);
    }

    // Only clicks are handled; any other event, or a click on an unlisted id, returns false.
    // OPTIONS_BUTTON and HIDE_BUTTON change the page directly and return before the final
    // updateData(false). The other branches change a field and fall through to it.
    bool onPageEvent(std::string_view id, PageEvent event) override {
        if (event != PageEvent::kClick) {
            return false;
        }
        if (id == "COUNT_BUTTON") {
            _count = std::to_string(++_counter);
        } else if (id == "ECHO_BUTTON") {
            // Reads the page into the fields first, so the echo shows the checkbox and selection
            // as the page has them, in the form "box=1 index=N value=V name=M".
            _host.updateData(true);
            _echo = std::string("box=") + (_box1 ? "1" : "0") + " index=" + std::to_string(_index) +
                    " value=" + _value + " name=" + _name;
        } else if (id == "OPTIONS_BUTTON") {
            // Replaces OPTIONS_SELECT's options with two pairs, one of which carries markup. No
            // field changes, so no updateData follows.
            _host.setOptions("OPTIONS_SELECT", {{"1", "<b>one</b>"}, {"2", "two"}});
            return true;
        } else if (id == "HIDE_BUTTON") {
            _host.setVisible("COUNT_TEXT", false);
            _host.setDisabled("COUNT_BUTTON", true);
            return true;
        } else if (id == "MESSAGE_BUTTON") {
            // The text carries a script tag and an img tag. _message becomes "ok" only after show
            // returns.
            _box.show("Test box", "Line one <script>window.pwned = 1</script>\n<img src=x>",
                      Icon::kInformation, Buttons::kOk, 0);
            _message = "ok";
        } else if (id == "QUESTION_BUTTON") {
            const auto answer = _box.show("Question", "Do you agree?", Icon::kQuestion, Buttons::kYesNo, 0);
            _message = answer == Answer::kYes ? "yes" : "no";
        } else if (id == "CHECK_BUTTON") {
            // Both DoModal's result and the dialog's checkbox state end up in MESSAGE_RESULT, as
            // "result=<DoModal value> checked=1" when the box was ticked.
            MessageDialog dialog(_dialogs, "Welcome", "<h2>Welcome!</h2><div>Rich <b>text</b>.</div>", false,
                                 true, "Don't show me again.", false);
            const std::int32_t result = dialog.DoModal();
            _message = "result=" + std::to_string(result) + " checked=" + (dialog.checked() ? "1" : "0");
        } else if (id == "OPEN_BUTTON" || id == "SAVE_BUTTON") {
            // One options block serves both buttons. Only saving gets a default name and overwrite
            // confirmation, and only opening requires the file to exist.
            FileDialogOptions options{.defaultExtension = "dat",
                                      .defaultName = id == "SAVE_BUTTON" ? "training.dat" : "",
                                      .filter = "Training files (*.dat)|*.dat|All Files (*.*)|*.*||",
                                      .mustExist = id == "OPEN_BUTTON",
                                      .confirmOverwrite = id == "SAVE_BUTTON"};
            const auto path = id == "OPEN_BUTTON" ? _dialogs.openFile(options) : _dialogs.saveFile(options);
            // An empty optional, a cancelled dialog, shows as "(cancelled)".
            _file = path ? *path : "(cancelled)";
        } else {
            return false;
        }
        _host.updateData(false);
        return true;
    }

  private:
    using Icon = util::interaction::MessageBox::Icon;
    using Buttons = util::interaction::MessageBox::Buttons;
    using Answer = util::interaction::MessageBox::Answer;

    PageHost& _host;
    PageDialogs& _dialogs;
    util::interaction::MessageBox& _box;
    int _counter = 0;
    int _loadCount = 0;
    std::string _count = "0";
    bool _box1 = false;
    std::int32_t _index = 0;
    std::string _value;
    std::string _name;
    std::string _echo;
    std::string _hostile =
        "<img src=x id=injected onerror=\"window.pwned=1\"><script>window.pwned=2</script>";
    std::string _loads;
    std::string _message;
    std::string _file;
};

}  // namespace

// The order matters. The server comes first, since the host and dialogs take it, and the dialogs
// then become its listener. The window is created before the host attaches to its handle, and the
// address is printed only after all of this.
int main() {
    windows::window::MessageLoopImpl loop;
    PageServer server(compiledPages(), 0, "/host_test.html");
    NoBrowser browser;
    PageHostImpl host(server, loop, browser, server.address("/host_test.html"));
    PageDialogsImpl dialogs(server, loop, host);
    server.setListener(&dialogs);
    windows::window::StandardErrorMessageBox echo;
    PageMessageBox box(dialogs, echo);
    TestWindow window(loop, host, dialogs, box);
    window.create();
    host.attach(window, window.handle());
    host.setCaption("Host test");
    // The handler gets both the loop and the window handle, so a termination signal can reach the
    // running loop.
    const windows::window::TerminationSignalHandler signals(loop, window.handle());
    // std::endl flushes, so a test reading standard output sees the address as soon as it is
    // printed.
    std::cout << "ADDRESS " << server.address("/host_test.html") << std::endl;
    window.runModal();
    // Once runModal returns, open dialogs are ended before the host detaches from the window.
    dialogs.endAll();
    host.detach();
    return 0;
}
