/*
 * Follows one connection of the e-mail program so that each whole POP3 retrieval reply can go
 * through the Outlet before the program sees it. The first bytes decide the level: a "+OK"
 * greeting keeps following at the socket, anything else moves to the TLS level, and a level that
 * is not POP3 stops the following. read() either passes calls straight to the Reader, hands out
 * bytes the Pop3Conversation already holds, or feeds fresh bytes into it and waits until a held
 * reply is whole. sent() feeds the program's commands into the same conversation, and _restart()
 * replaces it whenever the level changes.
 */
#include "interceptor/hook/HookedSocket.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "interceptor/hook/RealCalls.h"

namespace interceptor::hook {
namespace {

// Only these three bytes are compared, gathered in _first across as many reads as they take.
constexpr std::string_view kGreeting = "+OK";

}  // namespace

HookedSocket::HookedSocket(int fd, std::string server, std::size_t maxHeldBytes, Outlet& outlet)
    : _fd(fd), _server(std::move(server)), _outlet(outlet), _maxHeldBytes(maxHeldBytes) {
    _restart(Level::kSocket, true);
}

HookedSocket::~HookedSocket() = default;

// Builds a fresh conversation for the new level. With no greeting expected, _greeted starts true,
// so the first bytes go straight into the conversation.
void HookedSocket::_restart(Level level, bool expectGreeting) {
    _level = level;
    _greeted = !expectGreeting;
    _firstCount = 0;
    _conversation = std::make_unique<Pop3Conversation>(*this, _maxHeldBytes, expectGreeting);
}

std::string HookedSocket::deliver(std::string reply, std::size_t statusEnd, Pop3Conversation::Kind /*kind*/) {
    return _outlet.deliver(_server, std::move(reply), statusEnd);
}

// An empty reason stops without a report, for a connection that never looked like POP3. The
// conversation is kept while it still holds bytes, so that follows() stays true until they are
// read out; _afterRead() drops it once they are drained.
void HookedSocket::_stop(const std::string& reason) {
    _following = false;
    if (!reason.empty()) {
        _outlet.report("the conversation with " + _server + " is no longer followed: " + reason);
    }
    if (ready() == 0) {
        _conversation.reset();
    }
}

// Compares only the prefix seen so far. A read of "+" alone keeps _greeted false and waits for
// "OK" in a later read, while a TLS record's first byte already differs from '+'.
void HookedSocket::_checkGreeting(std::string_view bytes) {
    while (_firstCount < kGreeting.size() && !bytes.empty()) {
        _first[_firstCount++] = bytes.front();
        bytes.remove_prefix(1);
    }
    const auto seen = std::string_view(_first, _firstCount);
    if (seen != kGreeting.substr(0, seen.size())) {
        // Not POP3 in plain text: at the socket, TLS from the first byte (its plaintext is looked at
        // next); inside TLS, not a POP3 server at all.
        if (_level == Level::kSocket) {
            _restart(Level::kTls, true);
        } else {
            _stop({});
        }
        return;
    }
    _greeted = seen.size() == kGreeting.size();
}

// Runs after every consuming read. An accepted STLS restarts at the TLS level; a stopped
// conversation goes once nothing held is left.
void HookedSocket::_afterRead() {
    if (_conversation && _level == Level::kSocket && _conversation->tlsStarted()) {
        // STLS accepted: the conversation goes on inside TLS, without a new greeting.
        _restart(Level::kTls, false);
    } else if (!_following && ready() == 0) {
        _conversation.reset();
    }
}

// For a non-blocking descriptor it does not wait: the following read returns the reader's EAGAIN
// to the program. For a blocking one it polls up to kStallMs, and only a timeout (0) counts as
// nothing readable.
bool HookedSocket::_waitReadable() const {
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0) {
        return true;  // the program waits itself; the read says EAGAIN
    }
    pollfd entry{_fd, POLLIN, 0};
    return realPoll(&entry, 1, kStallMs) != 0;
}

ssize_t HookedSocket::read(Level level, Reader& reader, char* buffer, std::size_t size, bool peek) {
    if (!follows(level) || size == 0) {
        return reader.read(buffer, size, peek);
    }
    // Hands out held bytes. A peek leaves them held and so skips _afterRead().
    auto taken = [&] {
        const auto count = static_cast<ssize_t>(_conversation->take(buffer, size, peek));
        if (!peek) {
            _afterRead();
        }
        return count;
    };
    if (_conversation->ready() > 0) {
        return taken();
    }
    // A peek with nothing held goes to the reader unchanged. A reply already being held makes
    // every call go to the waiting loop instead.
    if (!_conversation->holding()) {
        if (peek) {
            return reader.read(buffer, size, true);
        }
        const ssize_t got = reader.read(buffer, size, false);
        if (got <= 0) {
            return got;
        }
        const auto bytes = std::string_view(buffer, static_cast<std::size_t>(got));
        if (!_greeted) {
            _checkGreeting(bytes);
            // The greeting check may have moved the connection to TLS or stopped it; these bytes
            // then reach the program unchanged and are not fed to the conversation.
            if (_level != level || !_following) {
                return got;
            }
        }
        // A positive count goes back as the read's result. Zero means the conversation is holding
        // these bytes, and the loop below gathers the rest.
        const auto passed = _conversation->received(bytes);
        if (passed > 0) {
            _afterRead();
            return static_cast<ssize_t>(passed);
        }
    }
    // A reply is held until it is whole; the program blocks here as it would for the server's bytes.
    char chunk[16384];
    // Reads into a local chunk, since the program's buffer only gets bytes once the conversation
    // releases them through take().
    for (;;) {
        if (_conversation->ready() > 0) {
            return taken();
        }
        // A TLS library can hold decrypted bytes that poll on the socket would not show, so the
        // wait is skipped for them.
        if (!reader.buffered() && !_waitReadable()) {
            _conversation->endOfStream();
            _stop("nothing came from the server for " + std::to_string(kStallMs / 1000) +
                  " s while a reply was held; what came went on unchanged");
            if (!_conversation) {
                return reader.read(buffer, size, peek);
            }
            continue;
        }
        // A negative result, such as EAGAIN on a non-blocking socket, goes back to the program as
        // it is while the reply stays held.
        const ssize_t got = reader.read(chunk, sizeof chunk, false);
        if (got == 0) {
            _conversation->endOfStream();
            if (_conversation->ready() == 0) {
                return 0;
            }
            continue;
        }
        if (got < 0) {
            return got;
        }
        _conversation->received(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
}

void HookedSocket::sent(Level level, std::string_view bytes) {
    if (_level != level || !_following || bytes.empty()) {
        return;
    }
    // Bytes from the client before any greeting are taken for a TLS ClientHello at the socket;
    // inside TLS they mean the server is not POP3.
    if (!_greeted) {
        // The client speaks first: TLS from the first byte at the socket; inside TLS, not POP3.
        if (level == Level::kSocket) {
            _restart(Level::kTls, true);
        } else {
            _stop({});
        }
        return;
    }
    _conversation->sent(bytes);
}

// Keeps at most two epoll sets. A known set is updated, or freed by EPOLL_CTL_DEL or a null event;
// EPOLL_CTL_ADD takes a free slot. A third set and a change to an unknown set are ignored.
void HookedSocket::watch(int epollFd, const epoll_event* event, int operation) {
    for (auto& one : watches) {
        if (one.epollFd == epollFd) {
            if (operation == EPOLL_CTL_DEL || event == nullptr) {
                one.epollFd = -1;
            } else {
                one.event = *event;
            }
            return;
        }
    }
    if (operation != EPOLL_CTL_ADD || event == nullptr) {
        return;
    }
    for (auto& one : watches) {
        if (one.epollFd < 0) {
            one = Watch{epollFd, *event};
            return;
        }
    }
}

}  // namespace interceptor::hook
