#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/ModalPageHostImpl.h"
#include "platform/html/PageHost.h"
#include "platform/html/PageHostImpl.h"
#include "platform/html/PageServer.h"

namespace windows::html {

/// The switchboard of the pages: hears every page connection of the server and hands it to the main
/// window's host (a tab: /socket?page=...) or to the modal window it belongs to (/socket?modal=N).
/// Makes the modal hosts and runs the file dialogs. A modal window is offered to the tab used last;
/// without a tab it waits for the next one (the browser is opened for it when the main window wants
/// to be seen), and a tab that closes before the modal page connected passes it on to the next.
/// User-interface thread only.
class PageDialogsImpl : public PageDialogs, public PageServerListener {
  public:
    PageDialogsImpl(PageTransport& transport, windows::window::MessageLoop& loop, PageHostImpl& main);
    ~PageDialogsImpl() override;
    PageDialogsImpl(const PageDialogsImpl&) = delete;
    PageDialogsImpl& operator=(const PageDialogsImpl&) = delete;

    std::unique_ptr<ModalPageHost> createModal(std::string_view page) override;
    std::unique_ptr<ModalPageHost> createWindow(std::string_view page,
                                                const std::optional<WindowPlacement>& placement,
                                                bool fromPage) override;
    std::optional<std::string> openFile(const FileDialogOptions& options) override;
    std::optional<std::string> saveFile(const FileDialogOptions& options) override;
    bool canShow() const override;
    void whenShown(std::function<void()> action) override;

    /// Ends every running modal window as its close box would (the program is ending).
    void endAll();
    /// Running modal windows.
    std::size_t running() const { return _modals.size(); }

    void pageConnected(std::uint64_t connection, const std::map<std::string, std::string>& query) override;
    void pageMessage(std::uint64_t connection, std::string_view text) override;
    void pageClosed(std::uint64_t connection) override;
    void openRequested() override;

    // From ModalPageHostImpl.
    void begin(ModalPageHostImpl& modal);
    void end(ModalPageHostImpl& modal);
    void forget(ModalPageHostImpl& modal);

  private:
    /// Modal::tab of a window of its own that the browser launcher opened.
    static constexpr std::uint64_t kLaunched = ~std::uint64_t{0};
    struct Modal {
        ModalPageHostImpl* host;
        /// The tab asked to show it, 0 for none yet.
        std::uint64_t tab = 0;
    };

    void _offer(std::uint64_t id, Modal& modal);
    static int _onShown(void* data);
    ModalPageHostImpl* _modalOf(std::uint64_t connection);

    PageTransport& _transport;
    windows::window::MessageLoop& _loop;
    PageHostImpl& _main;
    std::uint64_t _nextModal = 1;
    /// The page of a window of its own that the user used last (0: a tab of the main window was): the
    /// windows it opens appear over it rather than over the main window's tab.
    std::uint64_t _usedWindowPage = 0;
    std::map<std::uint64_t, Modal> _modals;
    /// Connection -> modal id, for the modal pages' connections.
    std::map<std::uint64_t, std::uint64_t> _modalConnections;
    /// Actions waiting for a page, in order; run from the loop once one has loaded.
    std::vector<std::function<void()>> _waiting;
    unsigned _shownSource = 0;
};

}  // namespace windows::html
