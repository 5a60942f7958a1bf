#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace interceptor {

/// Follows one POP3 conversation as an observer inside the e-mail program (the preload hook): the
/// client's commands as they go out, the server's replies as they come in. Every reply passes on at once
/// except the replies to RETR, which are held until they are whole and then handed to the `Deliverer`, whose
/// bytes (the reply marked as spam, or unchanged) the client then reads. Pipelined commands are matched to
/// their replies in order. Pure bookkeeping over bytes: no system calls, so the hook decides how to read and
/// wait. One thread at a time.
class Pop3Conversation {
  public:
    enum class Kind : std::uint8_t { kOther, kRetrieval };

    /// Turns a whole held reply into the bytes for the client.
    class Deliverer {
      public:
        virtual ~Deliverer() = default;
        /// `reply` is a whole positive reply to RETR (kRetrieval) as the server sent it; its status
        /// line ends at `statusEnd`. Returns what the client gets. Never throws.
        virtual std::string deliver(std::string reply, std::size_t statusEnd, Kind kind) = 0;
    };

    /// `expectGreeting`: the server speaks first (a new connection); false for the conversation that
    /// goes on inside TLS after STLS. Replies over `maxHeldBytes` pass on unheld, without delivery.
    Pop3Conversation(Deliverer& deliverer, std::size_t maxHeldBytes, bool expectGreeting);

    /// Bytes the client sent (commands, in order).
    void sent(std::string_view bytes);

    /// Bytes that arrived from the server. Returns how many leading bytes the client may have as they
    /// are; the rest is taken in and comes out through take().
    std::size_t received(std::string_view bytes);

    /// The server ended the connection: a reply still held goes to the client as far as it came, as
    /// the client would have seen it without us.
    void endOfStream();

    /// Bytes held for the client, ready now.
    std::size_t ready() const { return _ready.size() - _readyAt; }

    /// Copies up to `max` ready bytes to `out`; unless `peek`, they are then gone. Returns the count.
    std::size_t take(char* out, std::size_t max, bool peek);

    /// Whether the next server bytes are taken in rather than passed (a reply is being gathered, or
    /// the next reply is one to gather).
    bool holding() const;

    /// Whether a gathered reply is incomplete: more must be read before anything is ready.
    bool gathering() const { return _gathering; }

    /// Whether the server accepted STLS: what follows is TLS, and this conversation is over.
    bool tlsStarted() const { return _tlsStarted; }

    /// What the client is waiting for, oldest first (tests).
    std::size_t pendingReplies() const { return _expected.size() - _expectedAt; }

  private:
    struct Expected {
        bool multiLine = false;
        Kind kind = Kind::kOther;
        bool stls = false;
    };
    enum class Body : std::uint8_t { kLineStart, kMid, kDot, kDotCr };

    const Expected& _front() const;
    void _pop();
    /// Scans passing bytes of the current reply; returns how many belong to it (up to its end).
    std::size_t _scan(std::string_view bytes);
    void _takeIn(std::string_view bytes);
    void _finishGathered(std::size_t end);
    void _resetReply();

    Deliverer& _deliverer;
    std::size_t _maxHeldBytes;
    std::vector<Expected> _expected;
    std::size_t _expectedAt = 0;
    std::string _command;  // a command line not yet ended
    // The reply passing now.
    bool _inStatus = true;
    std::size_t _statusBytes = 0;
    bool _positive = false;
    Body _body = Body::kLineStart;
    // A reply being gathered.
    bool _gathering = false;
    std::string _held;
    std::size_t _statusEnd = 0;
    std::size_t _scanned = 0;
    // Bytes for the client.
    std::string _ready;
    std::size_t _readyAt = 0;
    bool _tlsStarted = false;
};

}  // namespace interceptor
