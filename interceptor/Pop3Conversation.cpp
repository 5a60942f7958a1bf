/*
 * Tracks a POP3 exchange byte by byte. sent() turns each complete command line into an Expected
 * entry queued in order, and received() matches server bytes against the front of that queue.
 * Replies that need no holding are walked by _scan's status-line and body state machine and passed
 * at once. A reply to RETR is gathered in _held by _takeIn until its end is found; _finishGathered
 * then hands it to the Deliverer and queues the result in _ready for take(). Once bytes wait in
 * _ready, later bytes queue behind them, so the client sees server order.
 */
#include "interceptor/Pop3Conversation.h"

#include <cstring>

#include "interceptor/Pop3Reply.h"

namespace interceptor {
namespace {

// A command line longer than this is kept only in part: its verb is all that matters.
constexpr std::size_t kMaxCommandBytes = 8192;

}  // namespace

Pop3Conversation::Pop3Conversation(Deliverer& deliverer, std::size_t maxHeldBytes, bool expectGreeting)
    : _deliverer(deliverer), _maxHeldBytes(maxHeldBytes) {
    if (expectGreeting) {
        // The greeting is a one-line reply nobody asked for, so a default entry (single line,
        // kOther) goes in front.
        _expected.push_back(Expected{});
    }
}

const Pop3Conversation::Expected& Pop3Conversation::_front() const {
    // A reply nobody asked for (a server's parting words) is taken as one line.
    static const Expected kUnasked{};
    return _expectedAt < _expected.size() ? _expected[_expectedAt] : kUnasked;
}

void Pop3Conversation::_pop() {
    if (_expectedAt < _expected.size()) {
        ++_expectedAt;
    }
    // When every entry has been answered the vector is emptied, so a long session does not keep
    // growing it.
    if (_expectedAt == _expected.size()) {
        _expected.clear();
        _expectedAt = 0;
    }
}

void Pop3Conversation::_resetReply() {
    _inStatus = true;
    _statusBytes = 0;
    _positive = false;
    _body = Body::kLineStart;
}

void Pop3Conversation::sent(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto piece = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        bytes.remove_prefix(piece.size());
        if (_command.size() < kMaxCommandBytes) {
            _command.append(piece.substr(0, kMaxCommandBytes - _command.size()));
        }
        // An unfinished line waits in _command: "RE" followed by "TR 1" and CR LF makes one RETR
        // entry.
        if (end == std::string_view::npos) {
            return;
        }
        // verbOf upper-cases, so a lowercase retr also counts as a retrieval.
        const auto verb = pop3::verbOf(_command);
        Expected expected;
        expected.multiLine = pop3::hasMultiLineReply(_command);
        // A reply to TOP (headers only) is no message to judge: the application asserts on any kind but
        // a whole retrieval, so it passes like any other reply.
        expected.kind = verb == "RETR" ? Kind::kRetrieval : Kind::kOther;
        expected.stls = verb == "STLS";
        _expected.push_back(expected);
        _command.clear();
    }
}

bool Pop3Conversation::holding() const {
    // Holding lasts while gathering, while earlier bytes still wait in _ready (new ones must not
    // overtake them), or while the next reply, not yet begun, is a retrieval.
    return _gathering || ready() > 0 || (_inStatus && _statusBytes == 0 && _front().kind != Kind::kOther);
}

std::size_t Pop3Conversation::received(std::string_view bytes) {
    if (holding()) {
        _takeIn(bytes);
        return 0;
    }
    std::size_t passed = 0;
    // Passes one reply at a time and checks again after each one. With RETR pending, a greeting
    // and the RETR reply arriving together return the greeting's length, and the RETR reply is
    // taken in.
    while (passed < bytes.size() && !holding()) {
        passed += _scan(bytes.substr(passed));
    }
    if (passed < bytes.size()) {
        _takeIn(bytes.substr(passed));
    }
    return passed;
}

std::size_t Pop3Conversation::_scan(std::string_view bytes) {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at < size) {
        if (_inStatus) {
            if (_statusBytes == 0) {
                _positive = data[at] == '+';
            }
            const auto* lf = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
            // A status line cut short still counts as begun, so the rest of that reply keeps
            // passing instead of being held.
            if (lf == nullptr) {
                _statusBytes += size - at;
                return size;
            }
            const auto end = static_cast<std::size_t>(lf - data) + 1;
            _statusBytes += end - at;
            at = end;
            // Only a positive reply to a multi-line command has a body; -ERR ends with its status
            // line.
            if (_front().multiLine && _positive) {
                _inStatus = false;
                _body = Body::kLineStart;
                continue;
            }
            if (_front().stls && _positive) {
                _tlsStarted = true;
            }
            _pop();
            _resetReply();
            // Returns at each reply's end so the caller can decide about the next one.
            return at;
        }
        const char c = data[at];
        bool ended = false;
        switch (_body) {
            case Body::kMid: {
                const auto* lf = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
                if (lf == nullptr) {
                    return size;
                }
                at = static_cast<std::size_t>(lf - data) + 1;
                _body = Body::kLineStart;
                continue;
            }
            case Body::kLineStart:
                _body = c == '.' ? Body::kDot : c == '\n' ? Body::kLineStart : Body::kMid;
                break;
            case Body::kDot:
                ended = c == '\n';
                // A dot then LF ends a bare-LF body, and a dot then CR may end a CR LF one; any
                // other byte makes it a dot-stuffed line such as ..dotted.
                _body = c == '\r' ? Body::kDotCr : Body::kMid;
                break;
            case Body::kDotCr:
                ended = c == '\n';
                _body = Body::kMid;
                break;
        }
        ++at;
        if (ended) {
            _pop();
            _resetReply();
            return at;
        }
    }
    return size;
}

void Pop3Conversation::_takeIn(std::string_view bytes) {
    // A copy is needed because _finishGathered moves _held away and clears it.
    std::string carried;  // bytes after a gathered reply's end, still to be taken in
    while (!bytes.empty()) {
        if (!_gathering) {
            if (_inStatus && _statusBytes == 0 && _front().kind != Kind::kOther) {
                _gathering = true;
                _held.clear();
                _statusEnd = 0;
                _scanned = 0;
                continue;
            }
            // Non-retrieval bytes still go to _ready rather than passing, because earlier bytes
            // wait there.
            const auto passing = _scan(bytes);
            _ready.append(bytes.substr(0, passing));
            bytes.remove_prefix(passing);
            continue;
        }
        _held.append(bytes);
        bytes = {};
        if (_statusEnd == 0) {
            const auto lf = _held.find('\n');
            if (lf != std::string::npos) {
                _statusEnd = lf + 1;
                _scanned = _statusEnd;
            }
        }
        std::size_t end = std::string::npos;
        if (_statusEnd != 0) {
            // A positive reply ends at its terminator, searched on from where the last search
            // stopped; a negative one ends with its status line.
            end = pop3::isPositive(_held) ? pop3::findTerminator(_held, _statusEnd, _scanned) : _statusEnd;
            _scanned = _held.size();
        }
        if (end != std::string::npos) {
            // Bytes past the end belong to the next reply and go round the loop again.
            carried = _held.substr(end);
            _finishGathered(end);
            bytes = carried;
            continue;
        }
        if (_held.size() > _maxHeldBytes) {
            // Too large to hold: what came so far goes on, the rest passes as it arrives.
            _gathering = false;
            _ready.append(_held);
            _resetReply();
            // Runs the passing state machine over the held bytes so that it stands where they end
            // and finds this reply's terminator in the bytes still to come.
            _scan(_held);
            _held.clear();
            _held.shrink_to_fit();
        }
    }
}

void Pop3Conversation::_finishGathered(std::size_t end) {
    // Read before _pop moves the front on.
    const auto kind = _front().kind;
    const bool whole = pop3::isPositive(_held);
    _held.resize(end);
    _gathering = false;
    _pop();
    _resetReply();
    // A refused RETR reaches the client as it came, with no delivery.
    if (whole) {
        _ready.append(_deliverer.deliver(std::move(_held), _statusEnd, kind));
    } else {
        _ready.append(_held);
    }
    // Leaves the moved-from string empty for the next gathering.
    _held.clear();
}

void Pop3Conversation::endOfStream() {
    if (_gathering) {
        // A partial retrieval goes out undelivered, and its entry stays queued.
        _ready.append(_held);
        _held.clear();
        _gathering = false;
    }
}

std::size_t Pop3Conversation::take(char* out, std::size_t max, bool peek) {
    const auto count = std::min(max, ready());
    if (count == 0) {
        return 0;
    }
    std::memcpy(out, _ready.data() + _readyAt, count);
    if (!peek) {
        _readyAt += count;
        // Once everything is taken, the buffer and offset reset, so _ready does not grow across
        // replies.
        if (_readyAt == _ready.size()) {
            _ready.clear();
            _readyAt = 0;
        }
    }
    return count;
}

}  // namespace interceptor
