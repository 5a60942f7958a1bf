/*
 * Routes each page connection either to the main window's host or to a modal host, and decides
 * which tab is asked to show each modal. begin registers a modal under a new id, and _offer sends
 * it to a tab or launches a browser. The page that then connects with ?modal=<id> is mapped to
 * that modal by pageConnected. pageMessage and pageClosed dispatch through that map, and a load or
 * a close offers again the modals still waiting for a page. whenShown queues actions for an idle
 * callback that runs once a tab is active.
 */
#include "platform/html/PageDialogsImpl.h"

#include <glib.h>

#include <charconv>

#include "platform/html/FileDialogWindow.h"
#include "platform/html/PageProtocol.h"

namespace windows::html {

PageDialogsImpl::PageDialogsImpl(PageTransport& transport, windows::window::MessageLoop& loop,
                                 PageHostImpl& main)
    : _transport(transport), _loop(loop), _main(main) {
    // A detach of the main window ends every registered modal with 0; the destructor clears this
    // callback so it never reaches a destroyed object.
    _main.setOnDetach([this] { endAll(); });
}

PageDialogsImpl::~PageDialogsImpl() {
    _main.setOnDetach({});
    // A pending idle source holds this pointer as its data, so it is removed before the object
    // goes.
    if (_shownSource != 0) {
        g_source_remove(_shownSource);
    }
    for (auto& [id, modal] : _modals) {
        modal.host->endModal(0);
    }
}

std::unique_ptr<ModalPageHost> PageDialogsImpl::createModal(std::string_view page) {
    return std::make_unique<ModalPageHostImpl>(*this, _transport, _loop, std::string(page));
}

std::unique_ptr<ModalPageHost> PageDialogsImpl::createWindow(std::string_view page,
                                                             const std::optional<WindowPlacement>& placement,
                                                             bool fromPage) {
    return std::make_unique<ModalPageHostImpl>(*this, _transport, _loop, std::string(page),
                                               ModalPageHostImpl::OwnWindow{placement, fromPage});
}

std::optional<std::string> PageDialogsImpl::openFile(const FileDialogOptions& options) {
    // Declared before the dialog, so the host is destroyed after the dialog that refers to it.
    const std::unique_ptr<ModalPageHost> host = createModal(FileDialogWindow::kPage);
    FileDialogWindow dialog(*host, FileDialogWindow::Mode::kOpen, options);
    return dialog.run();
}

std::optional<std::string> PageDialogsImpl::saveFile(const FileDialogOptions& options) {
    const std::unique_ptr<ModalPageHost> host = createModal(FileDialogWindow::kPage);
    FileDialogWindow dialog(*host, FileDialogWindow::Mode::kSave, options);
    return dialog.run();
}

void PageDialogsImpl::whenShown(std::function<void()> action) {
    _waiting.push_back(std::move(action));
    // At most one idle source at a time. Without an active tab the actions wait, and pageMessage
    // schedules the source when a tab loads.
    if (_main.activeTab() != 0 && _shownSource == 0) {
        _shownSource = g_idle_add(&PageDialogsImpl::_onShown, this);
    }
}

int PageDialogsImpl::_onShown(void* data) {
    auto* dialogs = static_cast<PageDialogsImpl*>(data);
    dialogs->_shownSource = 0;
    // Taken out first: an action runs a modal window, during which more may wait or pages load.
    std::vector<std::function<void()>> actions = std::move(dialogs->_waiting);
    // Leaves _waiting in a known empty state after the move, ready for actions queued while these
    // run.
    dialogs->_waiting.clear();
    for (const std::function<void()>& action : actions) {
        action();
    }
    return G_SOURCE_REMOVE;
}

bool PageDialogsImpl::canShow() const {
    return _main.activeTab() != 0 || _main.shown();
}

void PageDialogsImpl::endAll() {
    for (auto& [id, modal] : _modals) {
        modal.host->endModal(0);
    }
}

void PageDialogsImpl::begin(ModalPageHostImpl& modal) {
    // Ids only grow, so a page that comes back with the id of a forgotten modal finds no entry.
    const std::uint64_t id = _nextModal++;
    Modal& entry = _modals.emplace(id, Modal{&modal, 0}).first->second;
    _offer(id, entry);
}

void PageDialogsImpl::_offer(std::uint64_t id, Modal& modal) {
    // Prefers the own-window page that sent the last event, since any event from a main tab resets
    // _usedWindowPage to 0.
    const std::uint64_t tab = _usedWindowPage != 0 ? _usedWindowPage : _main.activeTab();
    if (const auto& window = modal.host->ownWindow()) {
        // A window of its own opens from the page that was clicked (the browser lets a page open a
        // window right after a click); without such a page (tray, hotkey) as a new tab through the
        // browser launcher. Either way it is offered once: its page comes back by itself on a reload.
        if (window->fromPage && tab != 0) {
            modal.tab = tab;
            _transport.send(tab, writeModalWindow(id, modal.host->page(), window->placement));
        } else {
            // kLaunched keeps a later load from offering this modal again, because that loop
            // offers only modals whose tab is 0.
            modal.tab = kLaunched;
            _main.openBrowserAt(modal.host->page() + "?modal=" + std::to_string(id));
        }
        return;
    }
    // With no tab, tab stays 0 so the next page load offers the modal; a browser is opened only
    // when the main window counts as shown.
    if (tab == 0) {
        modal.tab = 0;
        if (_main.shown()) {
            _main.openBrowser();
        }
        return;  // waits for the next tab
    }
    modal.tab = tab;
    _transport.send(tab, writeModal(id, modal.host->page()));
}

void PageDialogsImpl::end(ModalPageHostImpl& modal) {
    forget(modal);
}

// Drops the modal's entry and every connection mapped to its id; a host that is not registered is
// ignored.
void PageDialogsImpl::forget(ModalPageHostImpl& modal) {
    for (auto entry = _modals.begin(); entry != _modals.end(); ++entry) {
        if (entry->second.host == &modal) {
            for (auto connection = _modalConnections.begin(); connection != _modalConnections.end();) {
                connection = connection->second == entry->first ? _modalConnections.erase(connection)
                                                                : std::next(connection);
            }
            _modals.erase(entry);
            return;
        }
    }
}

// Returns null when either map lacks the connection, so the caller treats it as a main-window tab.
ModalPageHostImpl* PageDialogsImpl::_modalOf(std::uint64_t connection) {
    const auto found = _modalConnections.find(connection);
    if (found == _modalConnections.end()) {
        return nullptr;
    }
    const auto modal = _modals.find(found->second);
    return modal == _modals.end() ? nullptr : modal->second.host;
}

void PageDialogsImpl::pageConnected(std::uint64_t connection,
                                    const std::map<std::string, std::string>& query) {
    const auto modalParameter = query.find("modal");
    if (modalParameter != query.end()) {
        std::uint64_t id = 0;
        const std::string& text = modalParameter->second;
        // A text that does not start with digits fails from_chars and matches no modal, so the
        // connection is closed.
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), id);
        const auto modal = parsed.ec == std::errc() ? _modals.find(id) : _modals.end();
        if (modal == _modals.end() || modal->second.host->connected()) {
            _transport.close(connection);  // a modal window that ended, or a second page for one
            return;
        }
        _modalConnections[connection] = id;
        modal->second.host->pageConnected(connection);
        return;
    }
    // Without a modal parameter, the connection is a tab of the main window.
    _main.tabConnected(connection);
}

void PageDialogsImpl::pageMessage(std::uint64_t connection, std::string_view text) {
    // Text that does not parse is dropped without an answer.
    const PageMessage message = parsePageMessage(text);
    if (message.kind == PageMessage::Kind::kInvalid) {
        return;
    }
    if (ModalPageHostImpl* modal = _modalOf(connection)) {
        // An event from an own-window modal makes its page the one the next own window opens from.
        if (modal->ownWindow() && message.kind == PageMessage::Kind::kEvent) {
            _usedWindowPage = connection;
        }
        modal->pageMessage(connection, message);
        return;
    }
    if (message.kind == PageMessage::Kind::kEvent) {
        // An event on a main tab hands the choice back to the main window's active tab.
        _usedWindowPage = 0;
    }
    _main.tabMessage(connection, message);
    if (message.kind == PageMessage::Kind::kLoad) {
        // A load means a tab now exists, so actions queued by whenShown get their idle callback.
        if (!_waiting.empty() && _shownSource == 0) {
            _shownSource = g_idle_add(&PageDialogsImpl::_onShown, this);
        }
        // A page that loads shows the modal windows that wait for a tab (or whose tab went away).
        for (auto& [id, modal] : _modals) {
            if (!modal.host->connected() && modal.tab == 0) {
                _offer(id, modal);
            }
        }
    }
}

void PageDialogsImpl::pageClosed(std::uint64_t connection) {
    if (connection == _usedWindowPage) {
        _usedWindowPage = 0;
    }
    if (ModalPageHostImpl* modal = _modalOf(connection)) {
        _modalConnections.erase(connection);
        modal->pageClosed(connection);
    } else {
        _main.tabClosed(connection);
    }
    // The windows offered to that page and not yet shown go to another.
    for (auto& [id, modal] : _modals) {
        // Only the modals offered to this connection that still have no page; _offer picks another
        // tab, or sets tab to 0 to wait for one.
        if (modal.tab == connection && !modal.host->connected()) {
            _offer(id, modal);
        }
    }
}

void PageDialogsImpl::openRequested() {
    _main.openRequested();
}

}  // namespace windows::html
