/*
 * Runs one modal page. _run registers with PageDialogsImpl through begin, spins the message loop
 * until endModal sets _ended, then calls end, tells the page to close and drops its connection.
 * PageDialogsImpl routes the page's connection, messages and closing here; only the first
 * connection is adopted. Each message updates the page state in _pages before it is dispatched to
 * the attached PageWindow, and the set* methods become PageOperations on the transport. A modal
 * with a window of its own allows its page kReloadPatienceMs to come back before it counts as
 * closed.
 */
#include "platform/html/ModalPageHostImpl.h"

#include <glib.h>

#include <charconv>
#include <chrono>

#include "platform/html/PageDialogsImpl.h"

namespace windows::html {

ModalPageHostImpl::ModalPageHostImpl(PageDialogsImpl& dialogs, PageTransport& transport,
                                     windows::window::MessageLoop& loop, std::string page)
    : _dialogs(dialogs), _pages(transport), _loop(loop), _page(std::move(page)) {
    // The page path gets a leading "/": "about.html" becomes "/about.html", and an empty page
    // becomes "/".
    if (_page.empty() || _page.front() != '/') {
        _page.insert(_page.begin(), '/');
    }
}

ModalPageHostImpl::ModalPageHostImpl(PageDialogsImpl& dialogs, PageTransport& transport,
                                     windows::window::MessageLoop& loop, std::string page, OwnWindow window)
    : ModalPageHostImpl(dialogs, transport, loop, std::move(page)) {
    _ownWindow = std::move(window);
}

ModalPageHostImpl::~ModalPageHostImpl() {
    // The timer is removed first so that its callback never receives a destroyed object.
    _stopWaiting();
    _dialogs.forget(*this);
}

void ModalPageHostImpl::_stopWaiting() {
    if (_goneSource != 0) {
        g_source_remove(_goneSource);
        _goneSource = 0;
    }
}

int ModalPageHostImpl::_onGoneTooLong(void* data) {
    auto* host = static_cast<ModalPageHostImpl*>(data);
    // Returning G_SOURCE_REMOVE removes the source, so the id is cleared first to keep
    // _stopWaiting from removing it again.
    host->_goneSource = 0;
    host->endModal(0);  // the window was closed: as its close box
    return G_SOURCE_REMOVE;
}

namespace {

/// "x,y,width,height" as the runtime reports a window's place; nothing for any other text.
std::optional<WindowPlacement> parsePlacement(const std::string& text) {
    std::int32_t numbers[4] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        // "10,20,800,600" parses. "10,20,800" fails because the text ends before the fourth
        // number, and any trailing text after the fourth number fails too.
        if (error != std::errc() || (i < 3 && (next == end || *next != ',')) || (i == 3 && next != end)) {
            return std::nullopt;
        }
        at = next + (i < 3 ? 1 : 0);
    }
    // A width or height of zero or less is rejected, e.g. "0,0,0,600".
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    return WindowPlacement{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace

void ModalPageHostImpl::attach(PageWindow& window, windows::window::WindowHandle) {
    _window = &window;
}

void ModalPageHostImpl::detach() {
    _window = nullptr;
}

void ModalPageHostImpl::updateData(bool fromPage) {
    // Without an attached window there is nothing to fill or read.
    if (_window != nullptr) {
        _pages.exchange(*_window, fromPage);
    }
}

void ModalPageHostImpl::setCaption(const std::string& caption) {
    _pages.apply({PageOperation::Kind::kCaption, {}, caption, 0, {}});
}

void ModalPageHostImpl::setDisabled(std::string_view elementId, bool disabled) {
    _pages.apply({PageOperation::Kind::kDisabled, std::string(elementId), {}, disabled ? 1 : 0, {}});
}

bool ModalPageHostImpl::setOptions(std::string_view elementId, const std::vector<PageOption>& options) {
    // Reports false, and sends nothing, when the transport knows no element with that id.
    if (!_pages.hasElement(elementId)) {
        return false;
    }
    _pages.apply({PageOperation::Kind::kOptions, std::string(elementId), {}, 0, options});
    return true;
}

void ModalPageHostImpl::setVisible(std::string_view elementId, bool visible) {
    _pages.apply({PageOperation::Kind::kVisible, std::string(elementId), {}, visible ? 1 : 0, {}});
}

std::int32_t ModalPageHostImpl::runModal() {
    return _run(nullptr);
}

std::int32_t ModalPageHostImpl::runModalWith(const std::function<void()>& work) {
    return _run(&work);
}

void ModalPageHostImpl::pump() {
    // Runs pending work once without waiting, since the condition is never true and the timeout is
    // zero.
    _loop.runUntil([] { return false; }, std::chrono::milliseconds(0));
}

std::int32_t ModalPageHostImpl::_run(const std::function<void()>* work) {
    // A nested call returns 0 at once and leaves the running loop as it is.
    if (_running) {
        return 0;
    }
    _running = true;
    // The state is reset so the same host can run again.
    _ended = false;
    _loaded = false;
    _result = 0;
    _dialogs.begin(*this);
    if (work != nullptr) {
        // Waits until the page has loaded and the window has filled it; when the modal ends first,
        // the work is skipped.
        _loop.runUntil([this] { return _ended || _loaded; });
        if (!_ended) {
            (*work)();
        }
    }
    _loop.runUntil([this] { return _ended; });
    _running = false;
    // Removing the timer keeps a late callback from ending a later run.
    _stopWaiting();
    _dialogs.end(*this);
    if (_connection != 0) {
        // A page that is still connected is told to close before its connection is dropped.
        _pages.send(_connection, writeSignal("close"));
        _pages.remove(_connection);
        _connection = 0;
    }
    return _result;
}

void ModalPageHostImpl::endModal(std::int32_t result) {
    // Only the first result while running counts: Cancel followed by Replace in the same loop
    // still gives 0.
    if (_running && !_ended) {
        _ended = true;
        _result = result;
    }
}

void ModalPageHostImpl::pageConnected(std::uint64_t connection) {
    if (_connection != 0) {
        return;  // one page per modal window; PageDialogsImpl closes any other
    }
    _connection = connection;
    _pages.add(connection);
    _stopWaiting();  // a window of its own that was reloaded is back
}

void ModalPageHostImpl::pageMessage(std::uint64_t connection, const PageMessage& message) {
    // Messages arriving after the end are dropped, so the window sees no events once its result is
    // fixed.
    if (connection != _connection || _ended) {
        return;
    }
    _pages.received(connection, message);
    // The placement is tracked only for a window of its own; unreadable text leaves the previous
    // placement.
    if (const auto place = message.values.find(kPlacementValue);
        _ownWindow && place != message.values.end() && place->second.value) {
        if (const std::optional<WindowPlacement> parsed = parsePlacement(*place->second.value)) {
            _placement = parsed;
        }
    }
    const PageConnections::CurrentEvent current(_pages, connection);
    switch (message.kind) {
        case PageMessage::Kind::kLoad:
            _pages.sendCaption(connection);
            if (_window != nullptr) {
                _window->OnDocumentComplete();
            }
            // Set after OnDocumentComplete, so the work of runModalWith starts on a filled page.
            _loaded = true;
            return;
        case PageMessage::Kind::kEvent:
            if (_window != nullptr) {
                _window->onPageEvent(message.elementId, message.event);
            }
            return;
        case PageMessage::Kind::kKey:
            if (_window != nullptr) {
                _window->onPageKey(message.elementId, message.key);
            }
            return;
        case PageMessage::Kind::kCancel:
            endModal(0);  // Escape or the close box
            return;
        case PageMessage::Kind::kInvalid:
            return;
    }
}

void ModalPageHostImpl::pageClosed(std::uint64_t connection) {
    if (connection != _connection) {
        return;
    }
    _pages.remove(connection);
    _connection = 0;
    if (_ownWindow && _running && !_ended) {
        // A window of its own whose page went away may only be reloading; it ends when it stays away.
        _stopWaiting();
        // Any earlier timer is removed first, so at most one is pending; this is passed to the
        // static callback as its data.
        _goneSource = g_timeout_add(kReloadPatienceMs, &ModalPageHostImpl::_onGoneTooLong, this);
        return;
    }
    endModal(0);  // the tab was closed under it: as its close box
}

}  // namespace windows::html
