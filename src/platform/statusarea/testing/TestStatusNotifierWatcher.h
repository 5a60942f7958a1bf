#pragma once

// Test helper: the tray host of a desktop session, as a panel provides it. It owns
// org.kde.StatusNotifierWatcher on the session bus from its own thread and connection (so the item's
// calls are answered while the test's loop runs), records the items that register, and reads and
// clicks an item's menu over com.canonical.dbusmenu as a panel does. Those reads block: call them off
// the loop's thread while the loop runs.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace windows::window::testing {

class TestStatusNotifierWatcher {
  public:
    struct Item {
        std::string busName;
        std::string objectPath;
    };

    /// Returns once the name is owned.
    TestStatusNotifierWatcher();
    /// Gives the name up and closes the connection: the tray host goes away.
    ~TestStatusNotifierWatcher();
    TestStatusNotifierWatcher(const TestStatusNotifierWatcher&) = delete;
    TestStatusNotifierWatcher& operator=(const TestStatusNotifierWatcher&) = delete;

    std::size_t registrations() const { return _registrations.load(); }
    Item lastItem() const;

    /// The item's Title property.
    std::string title(const Item& item);
    /// The labels of the item's menu, top level, in order; "-" for a separator.
    std::vector<std::string> menuLabels(const Item& item);
    /// Sends "clicked" to the top-level menu entry with this label, as a panel does when it is chosen.
    void click(const Item& item, const std::string& label);

  private:
    struct State;
    std::unique_ptr<State> _state;
    std::atomic<std::size_t> _registrations{0};
};

}  // namespace windows::window::testing
