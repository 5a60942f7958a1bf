#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/PageHost.h"

// The messages between the page runtime (src/app/pages/runtime.js) and the host, JSON text over the
// page's WebSocket (docs/html-host.md, "Protocol"). Parsing and writing live here, apart from the
// transport, so that both are tested without a browser.

namespace windows::html {

/// The state of one form element as the page last reported it.
struct PageValue {
    std::optional<bool> checked;
    std::optional<std::int32_t> index;
    std::optional<std::string> value;
};

/// What a page sends. Every load and event carries the values of the page's form elements, so that
/// UpdateData(true) reads them without asking the page again.
struct PageMessage {
    enum class Kind { kLoad, kEvent, kKey, kCancel, kInvalid };
    Kind kind = Kind::kInvalid;
    /// Events: the element and what happened to it.
    std::string elementId;
    PageWindow::PageEvent event = PageWindow::PageEvent::kClick;
    /// Keys: what went down or up.
    PageKey key;
    std::map<std::string, PageValue> values;
    /// Loads: the id of every element of the page.
    std::set<std::string> ids;
};

/// Reads a page's message; a message that is not valid JSON of the known shape gives kInvalid.
PageMessage parsePageMessage(std::string_view text);

/// One change of the page, in the order the host made them.
struct PageOperation {
    enum class Kind { kText, kHtml, kChecked, kIndex, kValue, kDisabled, kVisible, kOptions, kCaption };
    Kind kind;
    std::string elementId;
    std::string text;
    std::int64_t number = 0;
    std::vector<PageOption> options;
};

/// {"t":"set","ops":[...]}: changes the page applies in order.
std::string writeOperations(const std::vector<PageOperation>& operations);
/// {"t":"modal","id":N,"page":"/message.html"}: a modal window to open over the page.
std::string writeModal(std::uint64_t id, std::string_view page);
/// `modal` for a window of its own: "window" holds the placement ({} for the browser's choice).
std::string writeModalWindow(std::uint64_t id, std::string_view page,
                             const std::optional<WindowPlacement>& placement);
/// {"t":NAME}: "focus" (come forward), "hide" (the window was hidden), "close" (a modal ended).
std::string writeSignal(std::string_view name);

}  // namespace windows::html
