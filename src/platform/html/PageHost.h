#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/Messages.h"

// The seam between the main window and whatever shows its HTML pages. The window keeps the state and
// says which element shows what (PageWindow::DoDataExchange); the host moves values between that state
// and the page, and turns clicks and changes on elements into PageWindow::onPageEvent calls.

/// One option of a select element.
struct PageOption {
    std::string value;
    std::string text;
};

/// One data exchange in one direction: DoDataExchange calls one binding per element, and the host
/// either writes the member into the element (towards the page) or reads the element into it.
class PageExchange {
  public:
    virtual ~PageExchange();
    /// True when values flow from the page into the window (UpdateData(true)).
    virtual bool fromPage() const = 0;
    /// Program-made HTML, towards the page only.
    virtual void innerHtml(std::string_view elementId, std::string& value) = 0;
    /// Plain text (escaped by the host), towards the page only.
    virtual void innerText(std::string_view elementId, std::string& value) = 0;
    virtual void checkBox(std::string_view elementId, bool& value) = 0;
    /// The selected option's index, -1 for none.
    virtual void selectIndex(std::string_view elementId, std::int32_t& value) = 0;
    /// The selected option's value, empty for none.
    virtual void selectValue(std::string_view elementId, std::string& value) = 0;
};

/// A key pressed or released in an element that captures keys (`data-keys` in the page). The code is
/// the browser's key code, which is the configuration's virtual-key code (65 'A', 112 F1, 17 Control).
struct PageKey {
    bool down = true;
    std::int32_t virtualKey = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    /// The Windows ("Super", "Meta") key.
    bool windows = false;
};

/// What a page host needs of the window it shows.
class PageWindow {
  public:
    enum class PageEvent { kClick, kChange };

    virtual ~PageWindow();
    virtual void DoDataExchange(PageExchange& exchange) = 0;
    /// A click or change on the element; false when the window has no handler for it.
    virtual bool onPageEvent(std::string_view elementId, PageEvent event) = 0;
    /// A key went down or up in a key-capturing element; false when the window does not take keys.
    virtual bool onPageKey(std::string_view /*elementId*/, const PageKey& /*key*/) { return false; }
    /// A page finished loading (after every move between pages).
    virtual void OnDocumentComplete() = 0;
    /// The user asked for the window from outside while it may be hidden (`yarrow open`, or its
    /// address opened again). The main window shows itself (ShowWindow(1)); other windows need not.
    virtual void onShowRequest() {}
};

/// Shows a window's pages. The window attaches itself at initialisation and detaches at its end.
/// User-interface thread only.
class PageHost {
  public:
    virtual ~PageHost();
    virtual void attach(PageWindow& window, windows::window::WindowHandle handle) = 0;
    virtual void detach() = 0;
    /// UpdateData: runs the window's DoDataExchange in the given direction (true: from the page).
    virtual void updateData(bool fromPage) = 0;
    /// Shows or hides the pages (show command 1 or 0).
    virtual void show(bool visible) = 0;
    virtual void setCaption(const std::string& caption) = 0;
    /// Sets the element's "disabled" attribute.
    virtual void setDisabled(std::string_view elementId, bool disabled) = 0;
    /// Replaces the options of a select element; false when the page shown has no such element.
    virtual bool setOptions(std::string_view elementId, const std::vector<PageOption>& options) = 0;
    /// Sets the element's style visibility; a hidden element keeps its place.
    virtual void setVisible(std::string_view elementId, bool visible) = 0;
};

/// Where a window of its own is placed on the screen, in pixels: the browser window's outer rectangle.
struct WindowPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// The host of a modal window (message boxes, the import window, the Training Arena, ...): its page has a
/// connection of its own, and runModal runs a nested loop in which mail delivery, timers and every other
/// window's events keep flowing.
class ModalPageHost : public PageHost {
  public:
    /// Shows the attached window's page and returns the result passed to endModal. A modal window whose
    /// page is closed by the user ends with result 0 (the close box).
    virtual std::int32_t runModal() = 0;
    /// Ends runModal with the result; called from the window's own handlers.
    virtual void endModal(std::int32_t result) = 0;
    /// runModal that, once the page has loaded, runs `work` at the run's own level (outside every page
    /// event), so that long work which calls pump() still receives the page's events (a Cancel button).
    /// The window stays until endModal.
    virtual std::int32_t runModalWith(const std::function<void()>& work) {
        work();
        return runModal();
    }
    /// Runs the events that are pending (page events, mail, timers), from inside runModal's work.
    virtual void pump() {}
    /// endModal was called (also by the close box) and the run is about to end.
    virtual bool ending() const { return false; }
    /// Where the user last had a window of its own (createWindow); nothing for an overlay or a window
    /// that never reported its place.
    virtual std::optional<WindowPlacement> placement() const { return std::nullopt; }
};

/// What the common file dialogs are asked: the filter is in the form "Name (*.dat)|*.dat|All Files
/// (*.*)|*.*||".
struct FileDialogOptions {
    std::string defaultExtension;
    std::string defaultName;
    std::string filter;
    /// Open dialogs: the chosen path and file must exist.
    bool mustExist = false;
    /// Save dialogs: ask before replacing an existing file.
    bool confirmOverwrite = false;
    /// Open dialogs: a folder may be chosen too, by typing its name or "." (the folder shown) into the
    /// name box; a click on a folder still enters it.
    bool foldersToo = false;
};

/// Opens the windows other than the main one: modal page windows and the file dialogs.
/// User-interface thread only.
class PageDialogs {
  public:
    virtual ~PageDialogs();
    /// A host for a modal window that shows the compiled-in page `page` (e.g. "message.html").
    virtual std::unique_ptr<ModalPageHost> createModal(std::string_view page) = 0;
    /// A host for a modal window shown in a browser window of its own (the Training Arena, the e-mail
    /// windows), placed at `placement` when given, else where the browser puts it. `fromPage`: the
    /// request comes from a click in a page, which may open the window; otherwise (tray, hotkey) the
    /// window opens as a new tab through the browser launcher. A reload of its page does not end it.
    /// Hosts without windows of their own show it as createModal does.
    virtual std::unique_ptr<ModalPageHost> createWindow(std::string_view page,
                                                        const std::optional<WindowPlacement>& placement,
                                                        bool fromPage) {
        (void)placement;
        (void)fromPage;
        return createModal(page);
    }
    /// The file open dialog; nothing when cancelled.
    virtual std::optional<std::string> openFile(const FileDialogOptions& options) = 0;
    /// The file save dialog; nothing when cancelled.
    virtual std::optional<std::string> saveFile(const FileDialogOptions& options) = 0;
    /// True when a modal window would be seen soon: a page of the main window is open, or the main
    /// window is being shown. A box that only informs need not wait for a user who is not there.
    virtual bool canShow() const { return true; }
    /// Runs `action` (which shows a modal window) once a page of the main window has loaded: at once
    /// when one is open. Lets a box that nobody would see now wait for the user without making its
    /// caller wait.
    virtual void whenShown(std::function<void()> action) { action(); }
};
