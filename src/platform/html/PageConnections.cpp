/*
 * Keeps, for each open page of one window, the element ids it declared on load and the last values
 * it reported, and turns the window's DoDataExchange into page operations or reads. A write runs
 * the window against WritingExchange, records each operation as every page's new value through
 * _remember, and then sends all the operations as one message to every page. A read picks one page
 * (the event's connection set by CurrentEvent, else the active page) and lets ReadingExchange copy
 * its stored values into the members. add, received and remove keep _active at a page in _pages,
 * or at 0 when there is none.
 */
#include "platform/html/PageConnections.h"

namespace windows::html {
namespace {

/// DoDataExchange towards the pages: every binding becomes one operation.
class WritingExchange : public PageExchange {
  public:
    bool fromPage() const override { return false; }
    void innerHtml(std::string_view id, std::string& value) override {
        operations.push_back({PageOperation::Kind::kHtml, std::string(id), value, 0, {}});
    }
    void innerText(std::string_view id, std::string& value) override {
        operations.push_back({PageOperation::Kind::kText, std::string(id), value, 0, {}});
    }
    void checkBox(std::string_view id, bool& value) override {
        // A checkbox travels as the number 1 or 0; _remember turns it back into a bool with number
        // != 0.
        operations.push_back({PageOperation::Kind::kChecked, std::string(id), {}, value ? 1 : 0, {}});
    }
    void selectIndex(std::string_view id, std::int32_t& value) override {
        operations.push_back({PageOperation::Kind::kIndex, std::string(id), {}, value, {}});
    }
    void selectValue(std::string_view id, std::string& value) override {
        operations.push_back({PageOperation::Kind::kValue, std::string(id), value, 0, {}});
    }

    // Collected in DoDataExchange order; exchange sends them as one message in that order.
    std::vector<PageOperation> operations;
};

/// DoDataExchange from a page: members take what the page last reported; elements it did not report
/// (or texts, which flow towards the page only) leave their members as they are.
class ReadingExchange : public PageExchange {
  public:
    explicit ReadingExchange(const std::map<std::string, PageValue, std::less<>>& values) : _values(values) {}
    bool fromPage() const override { return true; }
    void innerHtml(std::string_view, std::string&) override {}
    void innerText(std::string_view, std::string&) override {}
    // Only a field the page actually reported overwrites the member: a stored PageValue holding
    // just an index leaves a checkbox's bool untouched.
    void checkBox(std::string_view id, bool& value) override {
        if (const PageValue* found = _find(id); found != nullptr && found->checked) {
            value = *found->checked;
        }
    }
    void selectIndex(std::string_view id, std::int32_t& value) override {
        if (const PageValue* found = _find(id); found != nullptr && found->index) {
            value = *found->index;
        }
    }
    void selectValue(std::string_view id, std::string& value) override {
        if (const PageValue* found = _find(id); found != nullptr && found->value) {
            value = *found->value;
        }
    }

  private:
    const PageValue* _find(std::string_view id) const {
        const auto found = _values.find(id);
        return found == _values.end() ? nullptr : &found->second;
    }
    // A borrowed reference: the exchange lives only inside exchange(), and the page's map outlives
    // that call.
    const std::map<std::string, PageValue, std::less<>>& _values;
};

}  // namespace

PageConnections::PageConnections(PageTransport& transport) : _transport(transport) {}

// emplace keeps an existing Page if the connection is already known. The first page of an empty
// set becomes active; later pages become active only when received sees a message from them.
void PageConnections::add(std::uint64_t connection) {
    _pages.emplace(connection, Page{});
    if (_active == 0) {
        _active = connection;
    }
}

// If the active page goes, the highest remaining connection id takes over: with pages 3, 5 and 7,
// removing the active 7 makes 5 active.
void PageConnections::remove(std::uint64_t connection) {
    _pages.erase(connection);
    if (_current == connection) {
        _current = 0;
    }
    if (_active == connection) {
        _active = _pages.empty() ? 0 : _pages.rbegin()->first;
    }
}

std::vector<std::uint64_t> PageConnections::all() const {
    std::vector<std::uint64_t> result;
    for (const auto& [connection, page] : _pages) {
        result.push_back(connection);
    }
    return result;
}

// Messages from unknown connections are dropped. A load replaces the id set and clears the stored
// values, so values from an earlier document are not read; an event merges its values over the
// stored ones.
void PageConnections::received(std::uint64_t connection, const PageMessage& message) {
    const auto found = _pages.find(connection);
    if (found == _pages.end()) {
        return;
    }
    Page& page = found->second;
    if (message.kind == PageMessage::Kind::kLoad) {
        page.ids.clear();
        page.ids.insert(message.ids.begin(), message.ids.end());
        page.values.clear();
    }
    for (const auto& [id, value] : message.values) {
        page.values[id] = value;
    }
    // Any message, load or event, makes this the page read when no event is current.
    _active = connection;
}

// Saves the outer current connection, so that an event handled inside another one (a nested modal
// loop) restores it when its guard is destroyed.
PageConnections::CurrentEvent::CurrentEvent(PageConnections& connections, std::uint64_t connection)
    : _connections(connections), _previous(connections._current) {
    _connections._current = connection;
}

PageConnections::CurrentEvent::~CurrentEvent() {
    _connections._current = _previous;
}

// Returns 0 when there is neither a current event nor an active page; _pages then finds nothing,
// so no page is read.
std::uint64_t PageConnections::_reading() const {
    return _current != 0 ? _current : _active;
}

void PageConnections::exchange(PageWindow& window, bool fromPage) {
    if (fromPage) {
        const auto found = _pages.find(_reading());
        if (found == _pages.end()) {
            return;  // no page: the members keep their values
        }
        ReadingExchange reading(found->second.values);
        window.DoDataExchange(reading);
        return;
    }
    WritingExchange writing;
    window.DoDataExchange(writing);
    for (const PageOperation& operation : writing.operations) {
        _remember(operation);
    }
    // With no pages, nothing is sent, and _remember has stored nothing either except a caption,
    // which sendCaption delivers later.
    if (!writing.operations.empty() && !_pages.empty()) {
        sendAll(writeOperations(writing.operations));
    }
}

void PageConnections::apply(PageOperation operation) {
    _remember(operation);
    if (!_pages.empty()) {
        sendAll(writeOperations({operation}));
    }
}

void PageConnections::_remember(const PageOperation& operation) {
    // What the host writes is what the page now shows: a read in the same event sees it.
    switch (operation.kind) {
        case PageOperation::Kind::kCaption:
            _caption = operation.text;
            _hasCaption = true;
            return;
        // Stored in every page, not only the active one, because the same operation goes to all of
        // them.
        case PageOperation::Kind::kChecked:
            for (auto& [connection, page] : _pages) {
                page.values[operation.elementId].checked = operation.number != 0;
            }
            return;
        case PageOperation::Kind::kIndex:
            for (auto& [connection, page] : _pages) {
                page.values[operation.elementId].index = static_cast<std::int32_t>(operation.number);
            }
            return;
        case PageOperation::Kind::kValue:
            for (auto& [connection, page] : _pages) {
                page.values[operation.elementId].value = operation.text;
            }
            return;
        // Texts and html are not stored, because ReadingExchange never reads them.
        default:
            return;
    }
}

// Nothing is sent until a caption has been set once.
void PageConnections::sendCaption(std::uint64_t connection) {
    if (_hasCaption) {
        send(connection, writeOperations({{PageOperation::Kind::kCaption, {}, _caption, 0, {}}}));
    }
}

void PageConnections::sendAll(std::string_view text) {
    for (const auto& [connection, page] : _pages) {
        _transport.send(connection, text);
    }
}

void PageConnections::send(std::uint64_t connection, std::string_view text) {
    _transport.send(connection, text);
}

// Uses the same page that reads use, so during an event it is the event's own page.
bool PageConnections::hasElement(std::string_view elementId) const {
    const auto found = _pages.find(_reading());
    return found != _pages.end() && found->second.ids.count(elementId) != 0;
}

}  // namespace windows::html
