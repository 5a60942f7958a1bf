#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "interceptor/AccountName.h"

namespace interceptor {

class AssertionLog;
class ProxyError;
class Connection;
class ProtectedProcesses;
class SocketOwners;
class TlsContext;
class VerdictClient;
struct Settings;

/// What every session uses; owned by the Interceptor, outliving the proxy server and its sessions.
struct ProxyServices {
    const Settings& settings;
    const TlsContext& tls;
    const VerdictClient& verdicts;
    AssertionLog& log;
    ProtectedProcesses& processes;
    const SocketOwners& owners;
};

/// One e-mail program's POP3 session through the proxy. Before login it speaks POP3 itself and waits
/// for "USER host:user" / "USER host:port:user"; then it connects to that server (TLS required and
/// verified; plain text only towards hosts the user allows), relays every command and reply, and holds back
/// each RETR reply until the application's verdict is in: spam gets the mark, everything else passes byte for
/// byte. Runs on its own thread
/// (`run`); `abort` may come from any thread and makes `run` return soon.
class ProxySession {
  public:
    /// Takes ownership of the accepted socket; `client` and `local` are its two ends. `stopFd` becomes
    /// readable when the proxy shuts down.
    ProxySession(const ProxyServices& services, int stopFd, int clientFd, const sockaddr_in& client,
                 const sockaddr_in& local);
    ~ProxySession();
    ProxySession(const ProxySession&) = delete;
    ProxySession& operator=(const ProxySession&) = delete;

    /// Serves the session to its end; never throws.
    void run();

    /// Breaks both connections off at once.
    void abort();

    static constexpr std::string_view kGreeting = "+OK Yarrow Spam Filter POP3 proxy ready.\r\n";
    static constexpr std::string_view kShuttingDown =
        "-ERR [SYS/TEMP] Yarrow Spam Filter is shutting down; please fetch your mail again later.\r\n";

  private:
    void _serve();
    bool _beforeLogin(const std::string& line, const std::string& verb);
    bool _afterLogin(const std::string& line, const std::string& verb);
    void _openUpstream(const AccountName& account);
    /// STLS when the server offers it; plain text only towards a host the settings allow, else
    /// ProxyError kRefused with the text that tells the user how to allow it.
    void _startTls(const AccountName& account);
    std::string _readUpstreamLine();
    void _readMoreUpstream(std::string& data);
    /// The log line's reason for a session that ends with `error` rather than the client's QUIT; empty
    /// when not worth a line (a port probe, a shutdown before any command).
    std::string _endReason(const ProxyError& error) const;
    /// Reads on until `reply` holds the whole multi-line reply (true) or more than `limit` bytes
    /// (false); bytes past its end go back to the connection. `scanned`: how much was searched already.
    bool _readReply(std::string& reply, std::size_t statusEnd, std::size_t limit, std::size_t& scanned);
    std::string _readWholeReply(std::string status, std::size_t limit);
    void _relayCapabilities(std::string status);
    void _retrieve(std::string status);
    void _forwardStreaming(std::string data, std::size_t statusEnd, std::size_t scanned);
    void _recordClientProcess();
    void _report(const std::string& reason);
    void _closeUpstream();

    const ProxyServices& _services;
    int _stopFd;
    sockaddr_in _clientAddress;
    sockaddr_in _localAddress;
    std::unique_ptr<Connection> _client;
    std::unique_ptr<Connection> _upstream;
    std::mutex _connectionsMutex;  // guards the pointers against `abort` from another thread
    std::atomic<bool> _aborted{false};
    AccountName _account;
    bool _processRecorded = false;
    std::size_t _commands = 0;    // client commands read so far
    std::string _inFlight;        // the command whose reply is being relayed ("RETR 3"), else empty
    std::size_t _replyBytes = 0;  // bytes of that reply from the server so far
    bool _readingServer = false;  // whether the last failure can only have come from the server
    std::map<std::string, int> _repeatedReasons;  // reasons already logged, with how often they recurred
};

}  // namespace interceptor
