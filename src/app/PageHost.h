#pragma once

#include <cstdint>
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

/// What a page host needs of the window it shows.
class PageWindow {
  public:
    enum class PageEvent { kClick, kChange };

    virtual ~PageWindow();
    virtual void DoDataExchange(PageExchange& exchange) = 0;
    /// A click or change on the element; false when the window has no handler for it.
    virtual bool onPageEvent(std::string_view elementId, PageEvent event) = 0;
    /// A page finished loading (after every move between pages).
    virtual void OnDocumentComplete() = 0;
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
};
