/*
 * Drives MessageDialog and PageMessageBox against a played browser. PlayedDialogs hands out a
 * PlayedModalHost whose runModal fires the page load and then a scripted user, recording the page,
 * caption, texts, hidden elements and result. The first test walks through each button and
 * check-box combination. The second checks that PageMessageBox escapes plain text, echoes it to
 * standard error and maps results to answers. It also checks that an OK box waits while no page
 * can be shown but a question does not.
 */
#include "app/MessageDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "app/PageMessageBox.h"
#include "platform/messagebox/StandardErrorMessageBox.h"

namespace {

/// A modal page played by the test: runModal loads the page (document-complete) and then lets
/// `user` act on it, as the browser would.
class PlayedModalHost : public ModalPageHost {
  public:
    // The handle is ignored; window is what updateData, runModal and click call into.
    void attach(PageWindow& attached, windows::window::WindowHandle) override { window = &attached; }
    void detach() override { window = nullptr; }
    // Builds an exchange in the given direction and lets the window bind its elements: texts are
    // recorded either way, while a check box is read from or written to checks depending on the
    // direction.
    void updateData(bool fromPage) override {
        struct Exchange : PageExchange {
            explicit Exchange(PlayedModalHost& h, bool direction) : host(h), from(direction) {}
            bool fromPage() const override { return from; }
            void innerHtml(std::string_view id, std::string& v) override { host.texts[std::string(id)] = v; }
            void innerText(std::string_view id, std::string& v) override { host.texts[std::string(id)] = v; }
            void checkBox(std::string_view id, bool& v) override {
                if (from) {
                    // A box the user never set reads as false, because map::operator[] inserts a
                    // default value.
                    v = host.checks[std::string(id)];
                } else {
                    host.checks[std::string(id)] = v;
                }
            }
            void selectIndex(std::string_view, std::int32_t&) override {}
            void selectValue(std::string_view, std::string&) override {}
            PlayedModalHost& host;
            bool from;
        } exchange(*this, fromPage);
        window->DoDataExchange(exchange);
    }
    void show(bool) override {}
    void setCaption(const std::string& text) override { caption = text; }
    void setDisabled(std::string_view, bool) override {}
    bool setOptions(std::string_view, const std::vector<PageOption>&) override { return false; }
    void setVisible(std::string_view id, bool shown) override { hidden[std::string(id)] = !shown; }
    // Plays a page load, then the user's turn; result stays -1 unless the user's action ends the
    // run.
    std::int32_t runModal() override {
        window->OnDocumentComplete();
        user(*this);
        return result;
    }
    void endModal(std::int32_t value) override { result = value; }

    PageWindow* window = nullptr;
    std::string caption;
    std::map<std::string, std::string> texts;
    std::map<std::string, bool> checks;
    std::map<std::string, bool> hidden;
    std::int32_t result = -1;
    std::function<void(PlayedModalHost&)> user;
};

class PlayedDialogs : public PageDialogs {
  public:
    std::unique_ptr<ModalPageHost> createModal(std::string_view page) override {
        pages.emplace_back(page);
        auto host = std::make_unique<PlayedModalHost>();
        // Copies the host into last after the page has loaded and before the user acts, so its
        // caption, texts and hidden flags can be checked once the dialog and its host are gone.
        host->user = [this](PlayedModalHost& played) {
            last = played;
            user(played);
        };
        return host;
    }
    std::optional<std::string> openFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const FileDialogOptions&) override { return std::nullopt; }
    // With showable false, PageMessageBox queues an OK box through whenShown instead of creating a
    // page.
    bool canShow() const override { return showable; }
    void whenShown(std::function<void()> action) override { waiting.push_back(std::move(action)); }

    bool showable = true;
    std::vector<std::function<void()>> waiting;
    std::vector<std::string> pages;
    std::function<void(PlayedModalHost&)> user;
    PlayedModalHost last;
};

void click(PlayedModalHost& host, const char* id) {
    host.window->onPageEvent(id, PageWindow::PageEvent::kClick);
}

TEST(MessageDialog, ShowsItsPartsAndAnswersWithTheButtonAndTheCheckBox) {
    struct Case {
        bool yesNo;
        bool showCheckBox;
        const char* button;
        bool tick;
        std::int32_t result;
        bool checked;
        std::vector<std::string> hidden;
    };
    // clang-format off
    const Case cases[] = {
        {false, true, MessageDialog::kOkButton, true, 1, true,
         {MessageDialog::kNoButton, MessageDialog::kYesButton}},
        // Without a check box the state the caller gave comes back, whatever the page holds.
        {true, false, MessageDialog::kYesButton, false, 1, true, {MessageDialog::kOkButton, MessageDialog::kCheckBox}},
        {true, false, MessageDialog::kNoButton, false, 0, true, {MessageDialog::kOkButton, MessageDialog::kCheckBox}},
        {false, false, MessageDialog::kOkButton, false, 1, true,
         {MessageDialog::kNoButton, MessageDialog::kYesButton, MessageDialog::kCheckBox}},
    };
    // clang-format on
    for (const Case& c : cases) {
        PlayedDialogs dialogs;
        dialogs.user = [&](PlayedModalHost& host) {
            // The page's box is ticked or cleared before the click; a dialog with a check box
            // reads it back, one without never does.
            host.checks[MessageDialog::kCheckBox] = c.tick;
            click(host, c.button);
        };
        // checked starts as !showCheckBox, so in the cases without a box the expected true can
        // only be the caller's value, since the page holds false.
        MessageDialog dialog(dialogs, "Caption", "<h2>Hi</h2>", c.yesNo, c.showCheckBox,
                             "Don't show me again.", !c.showCheckBox);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.button;
        EXPECT_EQ(dialog.checked(), c.checked) << c.button;
        EXPECT_EQ(dialogs.pages, std::vector<std::string>{"/message.html"});
        EXPECT_EQ(dialogs.last.caption, "Caption");
        EXPECT_EQ(dialogs.last.texts[MessageDialog::kText], "<h2>Hi</h2>");
        EXPECT_EQ(dialogs.last.texts[MessageDialog::kCheckBoxText], "Don't show me again.");
        std::vector<std::string> hidden;
        // std::map iterates in key order, so the hidden ids come out sorted and match expected
        // after its sort.
        for (const auto& [id, isHidden] : dialogs.last.hidden) {
            if (isHidden) {
                hidden.push_back(id);
            }
        }
        std::vector<std::string> expected = c.hidden;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(hidden, expected) << c.button;
    }
}

TEST(PageMessageBox, ShowsPlainTextLiterallyAndKeepsAnEchoOnStandardError) {
    using Box = util::interaction::MessageBox;
    PlayedDialogs dialogs;
    dialogs.user = [](PlayedModalHost& host) { click(host, MessageDialog::kYesButton); };
    std::ostringstream echoed;
    windows::window::StandardErrorMessageBox echo(echoed);
    PageMessageBox box(dialogs, echo);

    EXPECT_EQ(
        box.show("Import", "Import <b>all</b> & more?\nSure", Box::Icon::kQuestion, Box::Buttons::kYesNo, 0),
        Box::Answer::kYes);
    // Escaping comes first and the newline becomes <br> afterwards, so the text's tags show
    // literally while the line break is kept.
    EXPECT_EQ(dialogs.last.texts[MessageDialog::kText], "Import &lt;b&gt;all&lt;/b&gt; &amp; more?<br>Sure");
    EXPECT_EQ(echoed.str(), "[Import] (question)\nImport <b>all</b> & more?\nSure\n");

    dialogs.user = [](PlayedModalHost& host) { click(host, MessageDialog::kNoButton); };
    EXPECT_EQ(box.show("Q", "?", Box::Icon::kQuestion, Box::Buttons::kYesNo, 0), Box::Answer::kNo);
    // Ending with 0 without any click plays the close box; an OK box still answers kOk.
    dialogs.user = [](PlayedModalHost& host) { host.endModal(0); };  // the close box of an OK box
    EXPECT_EQ(box.show("E", "!", Box::Icon::kError, Box::Buttons::kOk, 0), Box::Answer::kOk);

    // Nobody to see it: an OK box is printed and waits for a page; the reporting operation goes on.
    dialogs.showable = false;
    dialogs.pages.clear();
    // Answers at once without creating a page; the dialog is queued in waiting instead.
    EXPECT_EQ(box.show("Error", "a < b", Box::Icon::kError, Box::Buttons::kOk, 0), Box::Answer::kOk);
    EXPECT_TRUE(dialogs.pages.empty());
    EXPECT_NE(echoed.str().find("[Error] (error)\na < b\n"), std::string::npos);
    ASSERT_EQ(dialogs.waiting.size(), 1u);
    dialogs.user = [](PlayedModalHost& host) { click(host, MessageDialog::kOkButton); };
    // Running the queued action shows the deferred dialog with its caption and escaped text.
    dialogs.waiting.front()();  // a page has loaded
    EXPECT_EQ(dialogs.pages, std::vector<std::string>{"/message.html"});
    EXPECT_EQ(dialogs.last.caption, "Error");
    EXPECT_EQ(dialogs.last.texts[MessageDialog::kText], "a &lt; b");
    dialogs.pages.clear();
    dialogs.user = [](PlayedModalHost& host) { click(host, MessageDialog::kYesButton); };
    // showable is still false, yet a Yes/No question creates its page at once, because only OK
    // boxes are deferred.
    EXPECT_EQ(box.show("Q", "?", Box::Icon::kQuestion, Box::Buttons::kYesNo, 0), Box::Answer::kYes);
    EXPECT_EQ(dialogs.pages.size(), 1u);
}

}  // namespace
