#pragma once

#include <sys/epoll.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "interceptor/Pop3Conversation.h"

namespace interceptor::hook {

/// How the hook reaches the bytes of one level of a connection: the socket itself, or a TLS library's
/// plaintext calls on it. Implemented by the interposed functions over the real calls.
class Reader {
  public:
    virtual ~Reader() = default;
    /// The real read: > 0 bytes, 0 at the end of the stream, < 0 the call's own failure (its value
    /// goes back to the e-mail program as it is, with errno or the library's error state untouched).
    virtual ssize_t read(char* buffer, std::size_t size, bool peek) = 0;
    /// Whether the library holds decrypted bytes that the socket no longer shows.
    virtual bool buffered() = 0;
};

/// A TCP connection of the e-mail program to a POP3 port, as the hook follows it. It starts at the
/// socket level: a server that greets with "+OK" is spoken to in plain text (until STLS), anything else
/// is taken for TLS from the first byte, and the conversation is then followed through the TLS
/// library's plaintext calls, where "+OK" must greet again. A level that does not look like POP3 ends
/// the following: from then on every call goes straight through.
///
/// Held bytes (a retrieval gathered whole, then handed over in the pieces the program asks for) are
/// shown to the program's waiting calls by the interposed poll/select/epoll (readyBytes()) and to TLS
/// programs by the pending calls. One thread at a time, as a POP3 conversation is.
class HookedSocket : public Pop3Conversation::Deliverer {
  public:
    enum class Level { kSocket, kTls };

    /// Where whole retrievals and reports go (HookRuntime in the hook).
    class Outlet {
      public:
        virtual ~Outlet() = default;
        /// What the program gets for a whole retrieval from `server`; never throws.
        virtual std::string deliver(const std::string& server, std::string reply, std::size_t statusEnd) = 0;
        /// A line for dllassertions.txt; never throws.
        virtual void report(const std::string& text) = 0;
    };

    /// `server` names the server for reports ("127.0.0.1 port 995").
    HookedSocket(int fd, std::string server, std::size_t maxHeldBytes, Outlet& outlet);
    ~HookedSocket() override;
    HookedSocket(const HookedSocket&) = delete;
    HookedSocket& operator=(const HookedSocket&) = delete;

    /// Whether calls at `level` are followed (false: they go straight through).
    bool follows(Level level) const { return _level == level && (_following || ready() > 0); }

    /// A read at `level` through `reader`: the bytes the program gets, or the reader's failure.
    ssize_t read(Level level, Reader& reader, char* buffer, std::size_t size, bool peek);

    /// `bytes` went out at `level` (what the real write accepted).
    void sent(Level level, std::string_view bytes);

    /// Bytes held for the program, to be read without waiting.
    std::size_t ready() const { return _conversation ? _conversation->ready() : 0; }

    const std::string& server() const { return _server; }

    /// The epoll sets the program watches this descriptor with (for held bytes), at most two.
    struct Watch {
        int epollFd = -1;
        epoll_event event{};
    };
    Watch watches[2];
    void watch(int epollFd, const epoll_event* event, int operation);

    /// How long a held reply may wait for its next bytes before it goes to the program as it is and
    /// the connection is no longer followed (a conversation the hook has lost track of must never
    /// hang the program).
    static constexpr int kStallMs = 20000;

  private:
    std::string deliver(std::string reply, std::size_t statusEnd, Pop3Conversation::Kind kind) override;
    void _stop(const std::string& reason);
    void _checkGreeting(std::string_view bytes);
    void _afterRead();
    void _restart(Level level, bool expectGreeting);
    bool _waitReadable() const;

    int _fd;
    std::string _server;
    Outlet& _outlet;
    std::size_t _maxHeldBytes;
    Level _level = Level::kSocket;
    bool _greeted = false;
    bool _following = true;
    char _first[3] = {};
    std::size_t _firstCount = 0;
    std::unique_ptr<Pop3Conversation> _conversation;
};

}  // namespace interceptor::hook
