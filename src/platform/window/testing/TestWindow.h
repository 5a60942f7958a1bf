#pragma once

// Test helper shared by the event layer's tests: a window that records what it receives and answers
// through a replaceable handler.

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace windows::window::testing {

/// Bound of every wait for the loop in the tests: generous, never reached when things work.
constexpr std::chrono::milliseconds kLimit = std::chrono::seconds(20);

class TestWindow : public Window {
  public:
    /// Answers a message, or nothing to leave it to the default procedure.
    using Handler = std::function<std::optional<LRESULT>(MessageId, WPARAM, LPARAM)>;

    explicit TestWindow(MessageLoop& loop) : Window(loop) {}
    ~TestWindow() override { destroy(); }

    LRESULT WindowProc(MessageId message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        if (handler) {
            if (const auto result = handler(message, wParam, lParam)) {
                return *result;
            }
        }
        return DefWindowProc(message, wParam, lParam);
    }

    std::size_t count(MessageId message) const {
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }

    std::vector<MessageId> messages;
    Handler handler;
};

/// Runs the loop until `future` is ready. A heartbeat timer keeps the loop turning, as the other
/// thread's last step (setting the future) is no event of the loop.
template <typename T>
bool runUntilReady(MessageLoop& loop, std::future<T>& future) {
    TestWindow heartbeat(loop);
    heartbeat.create();
    loop.setTimer(heartbeat.handle(), 1, 5);
    return loop.runUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kLimit);
}

}  // namespace windows::window::testing
