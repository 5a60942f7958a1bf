/*
 * Runs one POP3 session between an e-mail program on loopback and its real server. _serve greets
 * the client and reads commands line by line: before login _beforeLogin answers locally and, on
 * USER host:port:user, opens the server connection, demanding TLS unless the user allows plain
 * text for that host; afterwards _afterLogin relays each command and its reply. RETR replies are
 * held up to maxMessageBytes and handed to MessageDelivery for a verdict, spam getting a header,
 * while longer and other multi-line replies stream through. run turns an ending into log lines,
 * each distinct reason written once with a count of repeats; abort, from the stopping thread,
 * breaks both connections under _connectionsMutex.
 */
#include "interceptor/ProxySession.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

#include "interceptor/AssertionLog.h"
#include "interceptor/Connection.h"
#include "interceptor/MessageDelivery.h"
#include "interceptor/Pop3Reply.h"
#include "interceptor/ProtectedProcesses.h"
#include "interceptor/ProxyError.h"
#include "interceptor/Settings.h"
#include "interceptor/SocketOwners.h"
#include "interceptor/TlsContext.h"
#include "interceptor/VerdictClient.h"

namespace interceptor {
namespace {

// RFC 2449 allows 255 bytes per command; SASL lines and long user names get some room.
constexpr std::size_t kMaxCommandBytes = 8192;
// Caps one status line read from the server.
constexpr std::size_t kMaxStatusLineBytes = 8192;
// Caps a whole CAPA reply, read to look for STLS or to relay it.
constexpr std::size_t kMaxCapabilityBytes = 65536;

std::string err(const std::string& text) {
    return "-ERR Yarrow Spam Filter: " + text + "\r\n";
}

// Takes what follows the verb, without leading spaces or trailing CR and LF; a line shorter than
// the verb gives an empty argument. Example: "USER  h:1:u\r\n" gives "h:1:u".
std::string argumentOf(const std::string& line, const std::string& verb) {
    auto argument = line.substr(std::min(line.size(), verb.size()));
    const auto first = argument.find_first_not_of(' ');
    argument.erase(0, first == std::string::npos ? argument.size() : first);
    while (!argument.empty() && (argument.back() == '\n' || argument.back() == '\r')) {
        argument.pop_back();
    }
    return argument;
}

// A refused user name is echoed in the -ERR line: its control characters (a bare CR among them) become
// '?', so the reply stays one line.
std::string printable(std::string text) {
    // Bytes are compared as unsigned, so bytes of 0x80 and above stay as they are.
    std::replace_if(
        text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '?');
    return text;
}

std::string describe(const AccountName& account) {
    return account.host + " port " + std::to_string(account.port);
}

std::string plainTextRefusal(const AccountName& account, const Settings& settings) {
    // An empty settings.file names the default location in the advice.
    const auto file = settings.file.empty() ? "~/.config/yarrowspamfilter/interceptor.conf" : settings.file;
    return "the server " + describe(account) +
           " offers no TLS (no STLS), so your password would travel in plain text. Use the server's TLS port "
           "if it has one (" +
           account.host +
           ":995:user), or allow plain text for this server with the line \"plain-text-hosts = " +
           account.host + "\" (hosts separated by commas) in " + file + ", then restart Yarrow Spam Filter";
}

}  // namespace

// _upstream stays null until a USER opens a server, and its presence is what _serve uses to tell
// the phase.
ProxySession::ProxySession(const ProxyServices& services, int stopFd, int clientFd, const sockaddr_in& client,
                           const sockaddr_in& local)
    : _services(services),
      _stopFd(stopFd),
      _clientAddress(client),
      _localAddress(local),
      _client(std::make_unique<Connection>(clientFd)) {}

ProxySession::~ProxySession() = default;

// Called from the stopping thread while run goes on in its own. _aborted is set before the lock,
// so an _openUpstream either stores its connection before this and gets aborted here, or sees the
// flag after storing and throws.
void ProxySession::abort() {
    _aborted = true;
    const std::lock_guard lock(_connectionsMutex);
    if (_client) {
        _client->abort();
    }
    if (_upstream) {
        _upstream->abort();
    }
}

void ProxySession::run() {
    try {
        // _serve returns after QUIT or an autologout; every other ending arrives as an exception.
        _serve();
    } catch (const ProxyError& error) {
        // Only a stop gets the shutting-down line; a failure writing it is ignored, as the client
        // may already be gone.
        if (error.kind() == ProxyError::Kind::kStopped) {
            try {
                _client->write(kShuttingDown);
            } catch (const ProxyError&) {
            }
        }
        // An empty reason, as for a program that left without a command, logs nothing.
        if (const auto reason = _endReason(error); !reason.empty()) {
            _report("a session with " + (_upstream ? describe(_account) : std::string("an e-mail program")) +
                    " ended before the e-mail program's QUIT: " + reason);
        }
    } catch (const std::exception& error) {
        _report(std::string("a session failed unexpectedly: ") + error.what());
    } catch (...) {
        _report("a session failed unexpectedly");
    }
    // Counts gathered by _report for repeated reasons are logged once each here.
    for (const auto& [reason, count] : _repeatedReasons) {
        if (count > 0) {
            _services.log.report("the same again " + std::to_string(count) +
                                 " more times in that session: " + reason);
        }
    }
    // No QUIT on the way out: the server then keeps every message marked for deletion.
    _closeUpstream();
    // The e-mail program may wait for the close after QUIT; the session's slot is reaped later.
    const std::lock_guard lock(_connectionsMutex);
    // Reset under the lock so a late abort never reaches a destroyed connection.
    _client.reset();
}

// With a command in flight the reason names it and the reply bytes already received, and tells a
// shutdown, a client failure and a server failure apart by _aborted, the error kind and
// _readingServer. Example: a server closing after 300 bytes of a RETR 1 reply gives "the server
// closed the connection while the reply to RETR 1 was on its way (300 bytes of it had arrived)".
std::string ProxySession::_endReason(const ProxyError& error) const {
    using Kind = ProxyError::Kind;
    if (!_inFlight.empty()) {
        const auto during =
            " while the reply to " + _inFlight + " was on its way" +
            (_replyBytes > 0 ? " (" + std::to_string(_replyBytes) + " bytes of it had arrived)" : "");
        if (_aborted || error.kind() == Kind::kStopped) {
            return "the proxy shut down" + during;
        }
        // Outside an upstream read or write the failing side is the e-mail program.
        if (!_readingServer) {
            return std::string("the connection to the e-mail program failed") + during + ": " + error.what();
        }
        switch (error.kind()) {
            case Kind::kClosed:
                return "the server closed the connection" + during;
            case Kind::kTimeout:
                return "the server stopped sending" + during + ": " + error.what();
            default:
                return std::string("the server connection failed") + during + ": " + error.what();
        }
    }
    if (_aborted || error.kind() == Kind::kStopped) {
        return _commands > 0 ? "the proxy shut down" : "";
    }
    if (error.kind() == Kind::kClosed) {
        // A program that only checks whether the port answers leaves without a word: not worth a line.
        return _commands > 0 ? "the e-mail program closed the connection without QUIT" : "";
    }
    return std::string("the connection to the e-mail program failed: ") + error.what();
}

void ProxySession::_serve() {
    // From here on any failure toward the client propagates to run.
    _client->write(kGreeting);
    for (;;) {
        std::string line;
        try {
            // The read also watches _stopFd, so a stop ends an idle session without waiting for
            // the idle timeout.
            line = _client->readLine(kMaxCommandBytes, _services.settings.clientIdleTimeoutMs, _stopFd);
        } catch (const ProxyError& error) {
            // An idle timeout is an ordinary ending: it is logged, answered with an autologout
            // error and returned from rather than rethrown.
            if (error.kind() == ProxyError::Kind::kTimeout) {
                _report("a session with " +
                        (_upstream ? describe(_account) : std::string("an e-mail program")) +
                        " ended before the e-mail program's QUIT: the e-mail program was idle for " +
                        std::to_string(_services.settings.clientIdleTimeoutMs) + " ms (autologout)");
                _client->write(err("autologout: the e-mail program was idle for too long"));
                return;
            }
            throw;
        }
        // Every line counts, so _endReason can tell a silent probe from a program that spoke.
        ++_commands;
        const auto verb = pop3::verbOf(line);
        // The phase follows _upstream, so a failed USER, which closes it, puts the session back
        // before login.
        const bool goOn = _upstream ? _afterLogin(line, verb) : _beforeLogin(line, verb);
        if (!goOn) {
            return;
        }
    }
}

bool ProxySession::_beforeLogin(const std::string& line, const std::string& verb) {
    if (verb == "QUIT") {
        _client->write("+OK Yarrow Spam Filter says goodbye.\r\n");
        return false;
    }
    if (verb == "CAPA") {
        _client->write(
            "+OK Capability list follows\r\nUSER\r\nTOP\r\nUIDL\r\nPIPELINING\r\n"
            "IMPLEMENTATION Yarrow Spam Filter proxy\r\n.\r\n");
        return true;
    }
    if (verb == "NOOP") {
        _client->write("+OK\r\n");
        return true;
    }
    if (verb == "USER") {
        const auto name = argumentOf(line, verb);
        const auto account = AccountName::parse(name);
        if (!account) {
            _client->write(
                err(std::string(AccountName::kExpectedForm) + "; \"" + printable(name) + "\" is not"));
            return true;
        }
        try {
            _openUpstream(*account);
        } catch (const ProxyError& error) {
            // A stop goes on to run; any other failure leaves the session before login so the
            // program may try again.
            if (error.kind() == ProxyError::Kind::kStopped) {
                throw;
            }
            _closeUpstream();
            // kRefused, thrown by _startTls, becomes a permanent error for the program; other
            // failures, such as a failed connect, are temporary.
            const bool refused = error.kind() == ProxyError::Kind::kRefused;
            _report("the session to " + describe(*account) +
                    (refused ? " was refused: " : " could not start: ") + error.what());
            _client->write(refused
                               ? "-ERR [SYS/PERM] Yarrow Spam Filter refused the session: " +
                                     std::string(error.what()) + "\r\n"
                               : "-ERR [SYS/TEMP] Yarrow Spam Filter: " + std::string(error.what()) + "\r\n");
            return true;
        }
        // USER is marked in flight so a failure while waiting names it; only the user part goes to
        // the server.
        _inFlight = "USER";
        _replyBytes = 0;
        _readingServer = true;
        _upstream->write("USER " + account->user + "\r\n");
        const auto status = _readUpstreamLine();
        _inFlight.clear();
        _client->write(status);
        // A rejected USER closes the connection, so the next USER may name another server.
        if (!pop3::isPositive(status)) {
            _closeUpstream();
        }
        return true;
    }
    if (verb == "STLS") {
        _client->write(err("this local connection needs no TLS; the filter uses TLS towards your server"));
        return true;
    }
    if (verb == "APOP" || verb == "AUTH") {
        _client->write(err("please log in with USER and PASS; " + std::string(AccountName::kExpectedForm)));
        return true;
    }
    _client->write(err("please log in first with USER; " + std::string(AccountName::kExpectedForm)));
    return true;
}

void ProxySession::_openUpstream(const AccountName& account) {
    const auto& settings = _services.settings;
    auto upstream = Connection::open(account.host, account.port, settings.upstreamTimeoutMs);
    {
        const std::lock_guard lock(_connectionsMutex);
        // Stored under the lock so abort can reach it during the handshake and greeting below.
        _upstream = std::move(upstream);
        _account = account;
    }
    // An abort that ran before the store could not see this connection, but its flag is visible
    // here.
    if (_aborted) {
        throw ProxyError(ProxyError::Kind::kStopped, "the proxy is shutting down");
    }
    // Ports the settings call implicit TLS handshake before the greeting; any other port reads the
    // greeting in plain text and must then offer STLS.
    const bool implicitTls = settings.isImplicitTlsPort(account.port);
    if (implicitTls) {
        _upstream->startTls(_services.tls, account.host, settings.upstreamTimeoutMs);
    }
    const auto greeting = _readUpstreamLine();
    if (!pop3::isPositive(greeting)) {
        throw ProxyError(ProxyError::Kind::kFailed, "the server " + describe(account) + " did not greet: " +
                                                        greeting.substr(0, greeting.find_first_of("\r\n")));
    }
    if (!implicitTls) {
        _startTls(account);
    }
}

void ProxySession::_startTls(const AccountName& account) {
    _upstream->write("CAPA\r\n");
    const auto status = _readUpstreamLine();
    bool offered = false;
    if (pop3::isPositive(status)) {  // an old server without CAPA offers no STLS either
        const auto capabilities = _readWholeReply(status, kMaxCapabilityBytes);
        // CRLF and bare LF endings are both accepted; the status line before it ensures a
        // preceding line break.
        offered = capabilities.find("\r\nSTLS\r\n") != std::string::npos ||
                  capabilities.find("\nSTLS\n") != std::string::npos;
    }
    if (!offered) {
        // Anyone on the path can remove STLS from the answer; only the user can say that this server
        // really has no TLS.
        if (_services.settings.allowsPlainText(account.host)) {
            return;
        }
        throw ProxyError(ProxyError::Kind::kRefused, plainTextRefusal(account, _services.settings));
    }
    _upstream->write("STLS\r\n");
    const auto answer = _readUpstreamLine();
    if (!pop3::isPositive(answer)) {
        // Going on in plain text would hand the password to anyone listening.
        throw ProxyError(ProxyError::Kind::kRefused,
                         "the server " + describe(account) + " offered STLS but refused it");
    }
    _upstream->startTls(_services.tls, account.host, _services.settings.upstreamTimeoutMs);
}

bool ProxySession::_afterLogin(const std::string& line, const std::string& verb) {
    // Answered locally; these never reach the server.
    if (verb == "STLS" || verb == "APOP" || verb == "AUTH") {
        _client->write(err(verb + " is not available through the filter; please log in with USER and PASS"));
        return true;
    }
    std::string command = line;
    if (verb == "USER") {
        const auto account = AccountName::parse(argumentOf(line, verb));
        // A later USER must name the same host and port; only its user part is forwarded, as at
        // the first login.
        if (!account || account->host != _account.host || account->port != _account.port) {
            _client->write(err("this session is connected to " + describe(_account)));
            return true;
        }
        command = "USER " + account->user + "\r\n";
    }
    // USER and PASS are named by verb alone, so a user name or password never reaches the log;
    // other commands keep their whole first line.
    _inFlight = verb == "USER" || verb == "PASS" ? verb : line.substr(0, line.find_first_of("\r\n"));
    _replyBytes = 0;
    _readingServer = true;
    _upstream->write(command);
    auto status = _readUpstreamLine();
    // QUIT's reply is relayed and the session ends; run then drops the server connection.
    if (verb == "QUIT") {
        _inFlight.clear();
        _client->write(status);
        return false;
    }
    // Error replies and commands with single-line replies pass as read; only a positive multi-line
    // reply goes to a reader that looks for its terminator.
    if (!pop3::isPositive(status) || !pop3::hasMultiLineReply(line)) {
        _client->write(status);
        if (verb == "PASS" && pop3::isPositive(status)) {
            // Recorded once the login succeeds.
            _recordClientProcess();
        }
    } else if (verb == "CAPA") {
        _relayCapabilities(std::move(status));
    } else if (verb == "RETR") {
        _retrieve(std::move(status));
    } else {
        // statusEnd tells the terminator search where the body begins.
        const auto statusEnd = status.size();
        _forwardStreaming(std::move(status), statusEnd, 0);
    }
    _inFlight.clear();
    return true;
}

std::string ProxySession::_readUpstreamLine() {
    _readingServer = true;
    // _readingServer covers only the read, so _endReason blames the server for failures inside it;
    // _replyBytes adds up everything read for this reply.
    auto line = _upstream->readLine(kMaxStatusLineBytes, _services.settings.upstreamTimeoutMs);
    _readingServer = false;
    _replyBytes += line.size();
    return line;
}

void ProxySession::_readMoreUpstream(std::string& data) {
    _readingServer = true;
    const auto before = data.size();
    _upstream->readMore(data, _services.settings.upstreamTimeoutMs);
    _readingServer = false;
    _replyBytes += data.size() - before;
}

// Grows reply until findTerminator finds the end after statusEnd, passing scanned, the length
// already searched. Bytes past the terminator belong to the next pipelined reply and are pushed
// back with unread. Returns false once reply exceeds limit with no terminator, reply then holding
// all read so far and scanned its searched length for a reader that carries on.
bool ProxySession::_readReply(std::string& reply, std::size_t statusEnd, std::size_t limit,
                              std::size_t& scanned) {
    for (;;) {
        const auto end = pop3::findTerminator(reply, statusEnd, scanned);
        if (end != std::string::npos) {
            _upstream->unread(std::string_view(reply).substr(end));
            reply.resize(end);
            return true;
        }
        // Checked only after a failed search, so a reply over the limit still counts as whole if
        // its terminator has already arrived.
        if (reply.size() > limit) {
            return false;
        }
        scanned = reply.size();
        _readMoreUpstream(reply);
    }
}

std::string ProxySession::_readWholeReply(std::string reply, std::size_t limit) {
    std::size_t scanned = 0;
    // The given text is the status line, so the body starts at its end.
    if (!_readReply(reply, reply.size(), limit, scanned)) {
        throw ProxyError(ProxyError::Kind::kFailed,
                         "a reply of the server was longer than " + std::to_string(limit) + " bytes");
    }
    return reply;
}

void ProxySession::_relayCapabilities(std::string status) {
    // The e-mail program must not try STLS or SASL with the proxy: both end at the filter.
    const auto reply = _readWholeReply(std::move(status), kMaxCapabilityBytes);
    std::string filtered;
    std::size_t start = 0;
    while (start < reply.size()) {
        // Splits after each LF, the last piece ending at the reply's end even without one; the
        // first line, the status, is always kept. Example: "+OK\r\nSTLS\r\nUIDL\r\n.\r\n" becomes
        // "+OK\r\nUIDL\r\n.\r\n".
        const auto end = std::min(reply.find('\n', start), reply.size() - 1) + 1;
        const auto line = std::string_view(reply).substr(start, end - start);
        const auto verb = pop3::verbOf(line);
        if (start == 0 || (verb != "STLS" && verb != "SASL")) {
            filtered.append(line);
        }
        start = end;
    }
    _client->write(filtered);
}

void ProxySession::_retrieve(std::string reply) {
    const auto statusEnd = reply.size();
    const auto limit = _services.settings.maxMessageBytes;
    std::size_t scanned = 0;
    // A reply that fits goes whole to MessageDelivery; a longer one streams on from where the
    // search stopped.
    if (!_readReply(reply, statusEnd, limit, scanned)) {
        _report("a message larger than " + std::to_string(limit) + " bytes from " + describe(_account) +
                " passed unchanged without a verdict");
        _forwardStreaming(std::move(reply), statusEnd, scanned);
        return;
    }
    // The whole reply, status line included, goes to MessageDelivery; the outcome either says spam
    // or gives the reason, if any, that the message passed unmarked.
    const auto outcome =
        MessageDelivery(_services.verdicts, _services.settings.verdictTimesFile).deliver(reply);
    if (outcome.spam) {
        // statusEnd lets the header go right after the status line.
        _client->write(pop3::markAsSpam(reply, statusEnd));
        return;
    }
    // An empty reason means an ordinary verdict, which is not logged.
    if (!outcome.reason.empty()) {
        _report("a message from " + describe(_account) + " passed unchanged: " + outcome.reason);
    }
    _client->write(reply);
}

void ProxySession::_forwardStreaming(std::string data, std::size_t statusEnd, std::size_t scanned) {
    // Passes the reply on as it arrives. The last 4 bytes stay behind until more come, since they may
    // begin the terminator, which must be found to know where the reply ends.
    constexpr std::size_t kKeep = 4;
    for (;;) {
        const auto end = pop3::findTerminator(data, statusEnd, scanned);
        // Everything through the terminator is written; the rest goes back to the server
        // connection for the next reply.
        if (end != std::string::npos) {
            _upstream->unread(std::string_view(data).substr(end));
            data.resize(end);
            _client->write(data);
            return;
        }
        // Example: 1000 bytes without a terminator send 996 and keep 4; statusEnd drops by 996,
        // down to 0 once the status line has gone out.
        if (data.size() > kKeep) {
            const auto sent = data.size() - kKeep;
            _client->write(std::string_view(data).substr(0, sent));
            data.erase(0, sent);
            statusEnd = statusEnd > sent ? statusEnd - sent : 0;
        }
        scanned = data.size();
        _readMoreUpstream(data);
    }
}

void ProxySession::_recordClientProcess() {
    // Once per session, even if PASS succeeds again.
    if (_processRecorded) {
        return;
    }
    _processRecorded = true;
    // Every process found owning the client socket, identified by both addresses and ports, is
    // added to the process list tagged "proxy".
    const auto owners = _services.owners.find(_clientAddress.sin_addr.s_addr, ntohs(_clientAddress.sin_port),
                                              _localAddress.sin_addr.s_addr, ntohs(_localAddress.sin_port));
    for (const auto pid : owners) {
        _services.processes.add(pid, "proxy");
    }
}

void ProxySession::_report(const std::string& reason) {
    // One e-mail program checking mail every minute without the application running must not fill
    // the log: a reason repeated within the session is counted, not written again.
    const auto [entry, isNew] = _repeatedReasons.try_emplace(reason, 0);
    // The first occurrence is written at once with a count of 0; later ones only raise the count
    // that run logs at the end.
    if (!isNew) {
        ++entry->second;
        return;
    }
    _services.log.report(reason);
}

void ProxySession::_closeUpstream() {
    // Under the lock so abort never calls into a connection being destroyed.
    const std::lock_guard lock(_connectionsMutex);
    _upstream.reset();
}

}  // namespace interceptor
