// A small POP3 client on NSPR and NSS, built only for the preload hook's end-to-end test: it speaks
// POP3 the way Thunderbird's socket layer does (PR_Poll before every PR_Read, reads of a few hundred
// bytes), so the hook's NSPR calls and its answers to waiting calls are tested without Thunderbird.
// Stores every message (dot-stuffing removed) as OUT_FOLDER/<number>. The server's certificate is
// not checked: the test's server is on loopback, and the client is no e-mail program.
// Usage: yarrow_nspr_pop3_client HOST PORT plain|stls|tls USER PASSWORD OUT_FOLDER
#include <nspr.h>
#include <nss.h>
#include <ssl.h>
#include <sslproto.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr int kPieceBytes = 300;
constexpr PRIntervalTime kWaitSeconds = 20;

[[noreturn]] void die(const std::string& what) {
    std::cerr << "nspr_pop3_client: " << what << " (NSPR error " << PR_GetError() << ")\n";
    std::exit(1);
}

SECStatus acceptCertificate(void*, PRFileDesc*, PRBool, PRBool) {
    return SECSuccess;
}

class Connection {
  public:
    explicit Connection(PRFileDesc* fd) : _fd(fd) {}

    std::string line() {
        for (;;) {
            const auto end = _buffer.find('\n');
            if (end != std::string::npos) {
                auto text = _buffer.substr(0, end + 1);
                _buffer.erase(0, end + 1);
                return text;
            }
            // Waits as an event-driven program does: a held reply must show as readable.
            PRPollDesc wait{_fd, PR_POLL_READ, 0};
            if (PR_Poll(&wait, 1, PR_SecondsToInterval(kWaitSeconds)) != 1) {
                die("nothing readable within " + std::to_string(kWaitSeconds) + " s");
            }
            char piece[kPieceBytes];
            const PRInt32 got = PR_Read(_fd, piece, sizeof piece);
            if (got <= 0) {
                die("the connection ended");
            }
            _buffer.append(piece, static_cast<std::size_t>(got));
        }
    }

    std::string command(const std::string& text) {
        const auto line = text + "\r\n";
        if (PR_Write(_fd, line.data(), static_cast<PRInt32>(line.size())) !=
            static_cast<PRInt32>(line.size())) {
            die("cannot send " + text);
        }
        auto answer = this->line();
        if (answer.rfind("+OK", 0) != 0) {
            die(text + " was refused: " + answer);
        }
        return answer;
    }

    void startTls(const char* host) {
        PRFileDesc* tls = SSL_ImportFD(nullptr, _fd);
        if (tls == nullptr) {
            die("SSL_ImportFD failed");
        }
        _fd = tls;
        SSL_OptionSet(_fd, SSL_SECURITY, PR_TRUE);
        SSL_OptionSet(_fd, SSL_HANDSHAKE_AS_CLIENT, PR_TRUE);
        SSL_AuthCertificateHook(_fd, acceptCertificate, nullptr);
        SSL_SetURL(_fd, host);
        if (SSL_ResetHandshake(_fd, PR_FALSE) != SECSuccess || SSL_ForceHandshake(_fd) != SECSuccess) {
            die("the TLS handshake failed");
        }
    }

    PRFileDesc* fd() const { return _fd; }

  private:
    PRFileDesc* _fd;
    std::string _buffer;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "Usage: yarrow_nspr_pop3_client HOST PORT plain|stls|tls USER PASSWORD OUT_FOLDER\n";
        return 2;
    }
    const std::string host = argv[1], mode = argv[3], folder = argv[6];
    PR_Init(PR_USER_THREAD, PR_PRIORITY_NORMAL, 0);
    if (NSS_NoDB_Init(nullptr) != SECSuccess || NSS_SetDomesticPolicy() != SECSuccess) {
        die("NSS cannot start");
    }
    PRNetAddr address;
    if (PR_StringToNetAddr("127.0.0.1", &address) != PR_SUCCESS) {
        die("bad address");
    }
    address.inet.port = PR_htons(static_cast<PRUint16>(std::atoi(argv[2])));
    PRFileDesc* socket = PR_NewTCPSocket();
    if (socket == nullptr || PR_Connect(socket, &address, PR_SecondsToInterval(kWaitSeconds)) != PR_SUCCESS) {
        die("cannot connect");
    }
    Connection pop3(socket);
    if (mode == "tls") {
        pop3.startTls(host.c_str());
    }
    if (pop3.line().rfind("+OK", 0) != 0) {
        die("no greeting");
    }
    if (mode == "stls") {
        pop3.command("STLS");
        pop3.startTls(host.c_str());
    }
    pop3.command(std::string("USER ") + argv[4]);
    pop3.command(std::string("PASS ") + argv[5]);
    const int count = std::atoi(pop3.command("STAT").substr(4).c_str());
    for (int number = 1; number <= count; ++number) {
        pop3.command("RETR " + std::to_string(number));
        std::ofstream out(folder + "/" + std::to_string(number), std::ios::binary);
        for (auto line = pop3.line(); line != ".\r\n" && line != ".\n"; line = pop3.line()) {
            out << (line.rfind("..", 0) == 0 ? line.substr(1) : line);
        }
    }
    pop3.command("QUIT");
    PR_Close(pop3.fd());
    NSS_Shutdown();
    return 0;
}
