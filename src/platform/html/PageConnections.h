#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/PageHost.h"
#include "platform/html/PageProtocol.h"
#include "platform/html/PageTransport.h"

namespace windows::html {

/// The open pages of one window (a main window may be open in several tabs; a modal window has one)
/// and what each last reported: the part of a page host that both the main and the modal hosts share.
/// Changes go to every page of the window; values are read from the page that sent the event being
/// handled, else from the one used last. User-interface thread only.
class PageConnections {
  public:
    explicit PageConnections(PageTransport& transport);

    void add(std::uint64_t connection);
    void remove(std::uint64_t connection);
    bool has(std::uint64_t connection) const { return _pages.count(connection) != 0; }
    bool empty() const { return _pages.empty(); }
    /// The page used last (loaded or sent an event), 0 for none.
    std::uint64_t active() const { return _active; }
    std::vector<std::uint64_t> all() const;

    /// Takes the values and element ids of a load or event, and makes the page the active one.
    void received(std::uint64_t connection, const PageMessage& message);
    /// While an event of `connection` is handled, UpdateData(true) reads that page.
    class CurrentEvent {
      public:
        CurrentEvent(PageConnections& connections, std::uint64_t connection);
        ~CurrentEvent();
        CurrentEvent(const CurrentEvent&) = delete;
        CurrentEvent& operator=(const CurrentEvent&) = delete;

      private:
        PageConnections& _connections;
        std::uint64_t _previous;
    };

    /// Runs the window's DoDataExchange: towards the pages (their elements get the members) or from
    /// the current page (the members get the element values).
    void exchange(PageWindow& window, bool fromPage);
    void apply(PageOperation operation);
    /// The caption and nothing else, to a page that just loaded.
    void sendCaption(std::uint64_t connection);
    void sendAll(std::string_view text);
    void send(std::uint64_t connection, std::string_view text);
    /// True when the active page has an element with this id.
    bool hasElement(std::string_view elementId) const;

  private:
    struct Page {
        std::map<std::string, PageValue, std::less<>> values;
        std::set<std::string, std::less<>> ids;
    };

    std::uint64_t _reading() const;
    void _remember(const PageOperation& operation);

    PageTransport& _transport;
    std::map<std::uint64_t, Page> _pages;
    std::uint64_t _active = 0;
    std::uint64_t _current = 0;
    std::string _caption;
    bool _hasCaption = false;
};

}  // namespace windows::html
