#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/PageHost.h"

namespace testsupport {

/// One element of a recorded page: what the window last wrote into it and what the "user" set.
struct PageElement {
    std::string html;
    std::string text;
    /// A text box's value as the window last wrote it.
    std::string value;
    bool checked = false;
    std::int32_t selectedIndex = -1;
    bool disabled = false;
    bool visible = true;
    std::vector<PageOption> options;
};

/// A page host for tests that keeps the page as a map of elements: data exchanges move values between
/// the window and the elements exactly as the browser's page would, setDisabled, setOptions and
/// setVisible change the elements, and click() and change() play the user. Elements named in `absent`
/// are not on the page shown (setOptions then answers false, as for another page).
class RecordingPageHost : public PageHost {
  public:
    void attach(PageWindow& attached, windows::window::WindowHandle attachedHandle) override {
        window = &attached;
        handle = attachedHandle;
        ++attaches;
    }
    void detach() override { window = nullptr; }
    void updateData(bool fromPage) override {
        if (window != nullptr) {
            Exchange exchange(*this, fromPage);
            window->DoDataExchange(exchange);
        }
    }
    void show(bool visible) override { shown = visible; }
    void setCaption(const std::string& text) override { caption = text; }
    void setDisabled(std::string_view id, bool disabled) override { element(id).disabled = disabled; }
    bool setOptions(std::string_view id, const std::vector<PageOption>& options) override {
        if (absent.count(std::string(id)) != 0) {
            return false;
        }
        PageElement& select = element(id);
        select.options = options;
        select.selectedIndex = -1;
        return true;
    }
    void setVisible(std::string_view id, bool visible) override { element(id).visible = visible; }

    PageElement& element(std::string_view id) { return elements[std::string(id)]; }
    bool attached() const { return window != nullptr; }

    /// The user selects option `index` (-1: none) of a select element and the page reports the change.
    bool select(std::string_view id, std::int32_t index) {
        element(id).selectedIndex = index;
        return change(id);
    }
    bool click(std::string_view id) {
        return window != nullptr && window->onPageEvent(id, PageWindow::PageEvent::kClick);
    }
    bool change(std::string_view id) {
        return window != nullptr && window->onPageEvent(id, PageWindow::PageEvent::kChange);
    }
    /// A key goes down or up in a key-capturing element.
    bool key(std::string_view id, const PageKey& pressed) {
        return window != nullptr && window->onPageKey(id, pressed);
    }
    /// The page (re)loaded, as after following a link.
    void load() {
        if (window != nullptr) {
            window->OnDocumentComplete();
        }
    }
    /// The option texts of a select element.
    std::vector<std::string> optionTexts(std::string_view id) {
        std::vector<std::string> texts;
        for (const PageOption& option : element(id).options) {
            texts.push_back(option.text);
        }
        return texts;
    }

    PageWindow* window = nullptr;
    windows::window::WindowHandle handle = 0;
    int attaches = 0;
    bool shown = false;
    std::string caption;
    std::map<std::string, PageElement, std::less<>> elements;
    std::set<std::string> absent;

  private:
    class Exchange : public PageExchange {
      public:
        Exchange(RecordingPageHost& host, bool fromPage) : _host(host), _fromPage(fromPage) {}
        bool fromPage() const override { return _fromPage; }
        void innerHtml(std::string_view id, std::string& value) override {
            if (!_fromPage) {
                _host.element(id).html = value;
            }
        }
        void innerText(std::string_view id, std::string& value) override {
            if (!_fromPage) {
                _host.element(id).text = value;
            }
        }
        void checkBox(std::string_view id, bool& value) override {
            if (_fromPage) {
                value = _host.element(id).checked;
            } else {
                _host.element(id).checked = value;
            }
        }
        void selectIndex(std::string_view id, std::int32_t& value) override {
            PageElement& select = _host.element(id);
            if (_fromPage) {
                value = select.selectedIndex;
            } else {
                select.selectedIndex = value;
            }
        }
        void selectValue(std::string_view id, std::string& value) override {
            PageElement& select = _host.element(id);
            if (_fromPage) {
                const bool inRange =
                    select.selectedIndex >= 0 && select.selectedIndex < std::ssize(select.options);
                value = inRange ? select.options[static_cast<std::size_t>(select.selectedIndex)].value : "";
            } else {
                select.value = value;
            }
        }

      private:
        RecordingPageHost& _host;
        bool _fromPage;
    };
};

/// A modal window's host for tests: runModal loads the page (OnDocumentComplete) and then plays the
/// user's part with `user`, unless the window already ended itself. Without a user the window is closed
/// (result 0), as by its close box.
class RecordingModalPageHost : public ModalPageHost {
  public:
    using User = std::function<void(RecordingModalPageHost&)>;

    void attach(PageWindow& window, windows::window::WindowHandle handle) override {
        page.attach(window, handle);
    }
    void detach() override { page.detach(); }
    void updateData(bool fromPage) override { page.updateData(fromPage); }
    void show(bool visible) override { page.show(visible); }
    void setCaption(const std::string& caption) override { page.setCaption(caption); }
    void setDisabled(std::string_view id, bool disabled) override { page.setDisabled(id, disabled); }
    bool setOptions(std::string_view id, const std::vector<PageOption>& options) override {
        return page.setOptions(id, options);
    }
    void setVisible(std::string_view id, bool visible) override { page.setVisible(id, visible); }

    std::int32_t runModal() override {
        ++runs;
        page.load();
        if (!ended && user) {
            user(*this);
        }
        return ended ? *ended : 0;
    }
    std::int32_t runModalWith(const std::function<void()>& work) override {
        ++runs;
        page.load();
        work();
        if (!ended && user) {
            user(*this);
        }
        return ended ? *ended : 0;
    }
    void endModal(std::int32_t result) override {
        if (!ended) {
            ended = result;
        }
    }
    void pump() override {
        if (onPump) {
            onPump(*this);
        }
    }
    bool ending() const override { return ended.has_value(); }

    RecordingPageHost page;
    User user;
    /// Plays the user's part while long work lets events through (pump).
    User onPump;
    std::optional<std::int32_t> ended;
    int runs = 0;
};

/// Opens recorded modal windows and answers the file dialogs from queues. Every window and every file
/// dialog's options are kept for the test to look at; a window gets the next user of `users` (none when
/// the queue is empty), a file dialog the next answer (cancelled when the queue is empty).
class RecordingPageDialogs : public PageDialogs {
  public:
    struct Opened {
        std::string page;
        std::string caption;
        std::map<std::string, PageElement, std::less<>> elements;
    };

    std::unique_ptr<ModalPageHost> createModal(std::string_view page) override {
        auto host = std::make_unique<Recorder>(*this, std::string(page));
        if (!users.empty()) {
            host->user = users.front();
            users.pop_front();
        }
        return host;
    }
    std::optional<std::string> openFile(const FileDialogOptions& options) override {
        opens.push_back(options);
        return next();
    }
    std::optional<std::string> saveFile(const FileDialogOptions& options) override {
        saves.push_back(options);
        return next();
    }

    /// The pages of the windows that were run, in order.
    std::vector<std::string> pages() const {
        std::vector<std::string> names;
        for (const Opened& window : windows) {
            names.push_back(window.page);
        }
        return names;
    }

    std::deque<RecordingModalPageHost::User> users;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<FileDialogOptions> opens;
    std::vector<FileDialogOptions> saves;
    /// Every window once it has ended, with its page as the user left it.
    std::vector<Opened> windows;

  private:
    /// Keeps the page of a window for the test when the window's owner lets go of its host.
    class Recorder : public RecordingModalPageHost {
      public:
        Recorder(RecordingPageDialogs& dialogs, std::string pageName)
            : _dialogs(dialogs), _page(std::move(pageName)) {}
        ~Recorder() override { _dialogs.windows.push_back({_page, this->page.caption, this->page.elements}); }

      private:
        RecordingPageDialogs& _dialogs;
        std::string _page;
    };

    std::optional<std::string> next() {
        if (fileAnswers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

}  // namespace testsupport
