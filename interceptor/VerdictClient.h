#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace interceptor {

/// Asks the application for the verdict on one retrieved message: one frame (kind u64 LE = 0,
/// length u32 LE, the reply bytes) over the application's Unix socket, answered by an i64 LE
/// (2 spam, 1 good). One connection per message keeps no state that a restarted application could
/// find stale. Thread-safe: every call uses its own socket.
class VerdictClient {
  public:
    enum class Verdict { kSpam, kGood, kPass };

    struct Answer {
        Verdict verdict;
        std::string reason;  // why the message passes unchanged; empty for spam and good
    };

    VerdictClient(std::string socketPath, int timeoutMs)
        : _socketPath(std::move(socketPath)), _timeoutMs(timeoutMs) {}

    /// The verdict on `reply`; never throws. Everything but an answer of 1 or 2 within the deadline
    /// (no application, a late or odd answer, a socket failure) is kPass with the reason.
    Answer ask(std::string_view reply) const;

    const std::string& socketPath() const { return _socketPath; }

    /// $XDG_RUNTIME_DIR/yarrowspamfilter/<windowHandle>.sock; without XDG_RUNTIME_DIR,
    /// /tmp/yarrowspamfilter-<uid>/<windowHandle>.sock.
    static std::string socketPathFor(std::uint64_t windowHandle);

  private:
    std::string _socketPath;
    int _timeoutMs;
};

}  // namespace interceptor
