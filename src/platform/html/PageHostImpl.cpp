#include "platform/html/PageHostImpl.h"

#include <glib.h>

#include <iostream>

namespace windows::html {

PageHostImpl::PageHostImpl(PageTransport& transport, windows::window::MessageLoop& loop,
                           BrowserOpener& browser, std::string startAddress)
    : _tabs(transport), _loop(loop), _browser(browser), _startAddress(std::move(startAddress)) {}

PageHostImpl::~PageHostImpl() {
    _stopGrace();
}

void PageHostImpl::attach(PageWindow& window, windows::window::WindowHandle handle) {
    _window = &window;
    _handle = handle;
    if (!_tabs.empty() && _lateLoadSource == 0) {
        // A tab opened before the window existed (for the welcome box) loaded without it: its
        // document-complete runs once the window's own initialisation is over.
        _lateLoadSource = g_idle_add(&PageHostImpl::_onLateLoad, this);
    }
}

int PageHostImpl::_onLateLoad(void* data) {
    auto* host = static_cast<PageHostImpl*>(data);
    host->_lateLoadSource = 0;
    const std::uint64_t tab = host->_tabs.active();
    if (host->_window != nullptr && tab != 0) {
        const PageConnections::CurrentEvent current(host->_tabs, tab);
        host->_tabs.sendCaption(tab);
        host->_window->OnDocumentComplete();
    }
    return G_SOURCE_REMOVE;
}

void PageHostImpl::detach() {
    _window = nullptr;
    _handle = 0;
    _stopGrace();
    if (_lateLoadSource != 0) {
        g_source_remove(_lateLoadSource);
        _lateLoadSource = 0;
    }
    if (_onDetach) {
        _onDetach();  // boxes still open over the window end with it
    }
}

void PageHostImpl::updateData(bool fromPage) {
    if (_window != nullptr) {
        _tabs.exchange(*_window, fromPage);
    }
}

void PageHostImpl::show(bool visible) {
    _shown = visible;
    if (!visible) {
        _tabs.sendAll(writeSignal("hide"));
        return;
    }
    if (_tabs.empty()) {
        openBrowser();
    } else {
        _tabs.send(_tabs.active(), writeSignal("focus"));
    }
}

bool PageHostImpl::openBrowser() {
    if (!_tabs.empty()) {
        return true;
    }
    const std::int64_t now = g_get_monotonic_time();
    if (_openedAt != 0 && now - _openedAt < static_cast<std::int64_t>(kOpenPatienceMs) * 1000) {
        return true;  // the browser started a moment ago is still coming
    }
    if (!_browser.open(_startAddress)) {
        return false;
    }
    _openedAt = now;
    return true;
}

bool PageHostImpl::openBrowserAt(const std::string& pathAndQuery) {
    // The start address is "http://HOST/PAGE?token=...": the page and its query are replaced, the token
    // kept, so the new tab is let in as the first one was.
    const std::size_t hostEnd = _startAddress.find('/', _startAddress.find("//") + 2);
    const std::size_t token = _startAddress.find("token=");
    if (hostEnd == std::string::npos || token == std::string::npos) {
        return false;
    }
    const char separator = pathAndQuery.find('?') == std::string::npos ? '?' : '&';
    return _browser.open(_startAddress.substr(0, hostEnd) + pathAndQuery + separator +
                         _startAddress.substr(token));
}

void PageHostImpl::setCaption(const std::string& caption) {
    _tabs.apply({PageOperation::Kind::kCaption, {}, caption, 0, {}});
}

void PageHostImpl::setDisabled(std::string_view elementId, bool disabled) {
    _tabs.apply({PageOperation::Kind::kDisabled, std::string(elementId), {}, disabled ? 1 : 0, {}});
}

bool PageHostImpl::setOptions(std::string_view elementId, const std::vector<PageOption>& options) {
    if (!_tabs.hasElement(elementId)) {
        return false;
    }
    _tabs.apply({PageOperation::Kind::kOptions, std::string(elementId), {}, 0, options});
    return true;
}

void PageHostImpl::setVisible(std::string_view elementId, bool visible) {
    _tabs.apply({PageOperation::Kind::kVisible, std::string(elementId), {}, visible ? 1 : 0, {}});
}

void PageHostImpl::tabConnected(std::uint64_t connection) {
    _tabs.add(connection);
    _openedAt = 0;
    _stopGrace();
}

void PageHostImpl::tabMessage(std::uint64_t connection, const PageMessage& message) {
    if (!_tabs.has(connection)) {
        return;
    }
    _tabs.received(connection, message);
    if (_window == nullptr) {
        return;  // a tab of a window that does not exist yet (the welcome box at start-up) shows its markup
    }
    const PageConnections::CurrentEvent current(_tabs, connection);
    switch (message.kind) {
        case PageMessage::Kind::kLoad:
            _tabs.sendCaption(connection);
            if (!_shown) {
                _window->onShowRequest();  // the user opened the window's address again
            }
            _window->OnDocumentComplete();
            return;
        case PageMessage::Kind::kEvent:
            _window->onPageEvent(message.elementId, message.event);
            return;
        case PageMessage::Kind::kKey:
            _window->onPageKey(message.elementId, message.key);
            return;
        default:
            return;
    }
}

void PageHostImpl::tabClosed(std::uint64_t connection) {
    if (!_tabs.has(connection)) {
        return;
    }
    _tabs.remove(connection);
    if (_tabs.empty() && _graceSource == 0) {
        _graceSource = g_timeout_add(kCloseGraceMs, &PageHostImpl::_onCloseGrace, this);
    }
}

int PageHostImpl::_onCloseGrace(void* data) {
    auto* host = static_cast<PageHostImpl*>(data);
    host->_graceSource = 0;
    if (host->_tabs.empty() && host->_shown && host->_handle != 0) {
        host->_loop.postMessage(host->_handle, windows::window::WM_CLOSE, 0, 0);
    }
    return G_SOURCE_REMOVE;
}

void PageHostImpl::_stopGrace() {
    if (_graceSource != 0) {
        g_source_remove(_graceSource);
        _graceSource = 0;
    }
}

void PageHostImpl::openRequested() {
    if (_window != nullptr) {
        const bool wasShown = _shown;
        _window->onShowRequest();
        if (wasShown || !_shown) {
            show(true);  // a window shown already comes forward; one that ignored the request opens anyway
        }
        return;
    }
    _shown = true;
    openBrowser();
}

}  // namespace windows::html
