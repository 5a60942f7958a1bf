/*
 * Exercises PageServer over real loopback sockets with the test HTTP client. The tests cover token
 * adoption into a cookie, the guard's refusals of plain requests and WebSocket upgrades, POST
 * /open, serving only the compiled-in files, the other loopback names and addresses, and a new
 * token for each server. Each fixture starts a server on a free port with two in-memory resources
 * and a RecordingListener that stores every callback for the assertions. Requests go out
 * synchronously through exchange, and cookie() rebuilds the name and value the guard expects.
 */
#include "platform/html/PageServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/html/testing/HttpClient.h"

namespace windows::html {
namespace {

using testing::exchange;
using testing::HttpResponse;
using testing::request;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Namespace-scope storage, so the data the server serves without copying lives for the whole run.
const PageResource kResources[] = {
    {"/page.html", "text/html; charset=utf-8", "<p>page</p>"},
    {"/runtime.js", "text/javascript; charset=utf-8", "'use strict';"},
};

// Keeps every callback in order so the tests can assert on what reached the listener.
class RecordingListener : public PageServerListener {
  public:
    void pageConnected(std::uint64_t connection, const std::map<std::string, std::string>& query) override {
        connected.push_back(connection);
        lastQuery = query;
    }
    void pageMessage(std::uint64_t, std::string_view text) override { messages.emplace_back(text); }
    void pageClosed(std::uint64_t connection) override { closed.push_back(connection); }
    void openRequested() override { ++opens; }

    std::vector<std::uint64_t> connected;
    std::vector<std::uint64_t> closed;
    std::vector<std::string> messages;
    std::map<std::string, std::string> lastQuery;
    int opens = 0;
};

class PageServerTest : public ::testing::Test {
  protected:
    // Port 0 makes every fixture bind a free port, so tests do not collide.
    PageServerTest() : server(kResources, 0, "/page.html") { server.setListener(&listener); }

    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
    std::string origin() const { return "http://" + host(); }
    // The cookie name carries the port: on port 41000 the cookie is the prefix, "41000", "=" and
    // the token.
    std::string cookie() const { return "yarrow-" + std::to_string(server.port()) + "=" + server.token(); }

    HttpResponse send(const std::string& method, const std::string& target, const Headers& headers) {
        return exchange("127.0.0.1", server.port(), request(method, target, headers));
    }
    // Appends the four headers of a version-13 WebSocket handshake to the given ones.
    Headers upgrade(Headers headers) const {
        headers.insert(headers.end(), {{"Upgrade", "websocket"},
                                       {"Connection", "Upgrade"},
                                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                       {"Sec-WebSocket-Version", "13"}});
        return headers;
    }

    // Declared before server, so it is destroyed after the server and outlives every callback.
    RecordingListener listener;
    PageServer server;
};

// Checked on every kind of answer, 403 included. The CSP must not permit inline or eval'd script.
// rfind with position 0 tests for the prefix, so no header may start with "access-control-".
void expectSecurityHeaders(const HttpResponse& response) {
    EXPECT_EQ(response.get("x-frame-options"), "DENY");
    const std::string policy = response.get("content-security-policy");
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
    EXPECT_EQ(response.get("x-content-type-options"), "nosniff");
    for (const auto& [name, value] : response.headers) {
        EXPECT_NE(name.rfind("access-control-", 0), 0u) << "CORS header " << name;
    }
}

TEST_F(PageServerTest, TheTokenInTheAddressBecomesAStrictHttpOnlyCookieAndLeavesTheAddress) {
    const std::string address = server.address("/page.html");
    ASSERT_EQ(address, "http://" + host() + "/page.html?token=" + server.token());
    // 16 random bytes as hex give 32 characters.
    EXPECT_EQ(server.token().size(), 32u);

    const HttpResponse adopted = send("GET", "/page.html?token=" + server.token(), {{"Host", host()}});
    EXPECT_EQ(adopted.status, 200);
    EXPECT_NE(adopted.body.find("<meta http-equiv=\"refresh\" content=\"0;url=/page.html\">"),
              std::string::npos)
        << adopted.body;
    // The cookie is sent exactly once, with these attributes.
    EXPECT_EQ(adopted.get("set-cookie"), cookie() + "; Path=/; HttpOnly; SameSite=Strict");
    expectSecurityHeaders(adopted);

    // A window of its own opened through the browser launcher keeps its run's number, and only digits.
    for (const auto& [query, target] : {std::pair<std::string, std::string>{"modal=3&", "/page.html?modal=3"},
                                        {"modal=3%22%3E&", "/page.html"}}) {
        const HttpResponse window =
            send("GET", "/page.html?" + query + "token=" + server.token(), {{"Host", host()}});
        EXPECT_NE(window.body.find("content=\"0;url=" + target + "\">"), std::string::npos) << window.body;
    }

    // The token cookie is still found when it follows another cookie.
    const HttpResponse page = send("GET", "/page.html", {{"Host", host()}, {"Cookie", "a=b; " + cookie()}});
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<p>page</p>");
    EXPECT_EQ(page.get("content-type"), "text/html; charset=utf-8");
    expectSecurityHeaders(page);
}

TEST_F(PageServerTest, RefusesEveryRequestThatLacksTheTokenOrComesFromElsewhere) {
    const std::string port = std::to_string(server.port());
    // port+1, wrapped from 65535 to 1 so the value stays a valid, different port.
    const std::string other = std::to_string(server.port() == 65535 ? 1 : server.port() + 1);
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        Headers headers;
    };
    const Case cases[] = {
        {"no cookie", "GET", "/page.html", {{"Host", host()}}},
        {"no cookie for a missing file", "GET", "/nothing", {{"Host", host()}}},
        {"a wrong cookie", "GET", "/page.html", {{"Host", host()}, {"Cookie", "yarrow-" + port + "=00"}}},
        {"the token under another name",
         "GET",
         "/page.html",
         {{"Host", host()}, {"Cookie", "other=" + server.token()}}},
        {"a wrong token in the address",
         "GET",
         "/page.html?token=0123456789abcdef0123456789abcdef",
         {{"Host", host()}}},
        {"a foreign Host (DNS rebinding)",
         "GET",
         "/page.html",
         {{"Host", "evil.example:" + port}, {"Cookie", cookie()}}},
        {"a Host that only starts right",
         "GET",
         "/page.html",
         {{"Host", "127.0.0.1.evil.example:" + port}, {"Cookie", cookie()}}},
        {"another port", "GET", "/page.html", {{"Host", "127.0.0.1:" + other}, {"Cookie", cookie()}}},
        {"the token through a foreign Host",
         "GET",
         "/page.html?token=" + server.token(),
         {{"Host", "evil.example:" + port}}},
        {"a foreign Origin on a read",
         "GET",
         "/page.html",
         {{"Host", host()}, {"Cookie", cookie()}, {"Origin", "http://evil.example"}}},
        {"a POST without Origin", "POST", "/open", {{"Host", host()}, {"Cookie", cookie()}}},
        {"a POST from a foreign Origin",
         "POST",
         "/open",
         {{"Host", host()}, {"Cookie", cookie()}, {"Origin", "http://evil.example"}}},
        {"a POST from an Origin that only starts right",
         "POST",
         "/open",
         {{"Host", host()}, {"Cookie", cookie()}, {"Origin", origin() + ".evil.example"}}},
        {"a POST from the other loopback name",
         "POST",
         "/open",
         {{"Host", host()}, {"Cookie", cookie()}, {"Origin", "http://localhost:" + port}}},
        {"a POST without cookie", "POST", "/open", {{"Host", host()}, {"Origin", origin()}}},
        {"a POST with the token in the address",
         "POST",
         "/open?token=" + server.token(),
         {{"Host", host()}, {"Origin", origin()}}},
    };
    // Every refusal must be a 403 that still carries the security headers.
    for (const Case& c : cases) {
        const HttpResponse response = send(c.method, c.target, c.headers);
        EXPECT_EQ(response.status, 403) << c.what;
        expectSecurityHeaders(response);
    }
    // Without Host, HTTP/1.1 itself refuses before any handler.
    EXPECT_EQ(send("GET", "/page.html", {{"Cookie", cookie()}}).status, 400);
    // None of the refused POST /open requests may reach the listener.
    EXPECT_EQ(listener.opens, 0);
}

TEST_F(PageServerTest, RefusesWebSocketUpgradesWithoutTheCookieOrFromAForeignOrigin) {
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* what;
        Headers headers;
    };
    const Case cases[] = {
        {"no cookie", {{"Host", host()}, {"Origin", origin()}}},
        {"no Origin", {{"Host", host()}, {"Cookie", cookie()}}},
        {"a foreign Origin", {{"Host", host()}, {"Cookie", cookie()}, {"Origin", "http://evil.example"}}},
        {"an Origin with another port",
         {{"Host", host()}, {"Cookie", cookie()}, {"Origin", "http://127.0.0.1:1"}}},
        {"a foreign Host",
         {{"Host", "evil.example:" + port}, {"Cookie", cookie()}, {"Origin", "http://evil.example:" + port}}},
    };
    for (const Case& c : cases) {
        // The handshake is refused before any WebSocket exists.
        EXPECT_EQ(send("GET", "/socket?page=page.html", upgrade(c.headers)).status, 403) << c.what;
    }
    // No refused handshake may reach pageConnected.
    EXPECT_TRUE(listener.connected.empty());

    const HttpResponse accepted =
        send("GET", "/socket?page=page.html",
             upgrade({{"Host", host()}, {"Cookie", cookie()}, {"Origin", origin()}}));
    // 101 is the successful switch to the WebSocket protocol, and pageConnected receives the
    // socket's query.
    EXPECT_EQ(accepted.status, 101);
    ASSERT_EQ(listener.connected.size(), 1u);
    EXPECT_EQ(listener.lastQuery.at("page"), "page.html");
}

TEST_F(PageServerTest, OpenRequestsOfTheSameUserReachTheListener) {
    const HttpResponse response =
        send("POST", "/open",
             {{"Host", host()}, {"Cookie", cookie()}, {"Origin", origin()}, {"Content-Length", "0"}});
    EXPECT_EQ(response.status, 204);
    EXPECT_EQ(listener.opens, 1);
    // The guard lets this GET through, and onRequest then refuses the method with 405.
    EXPECT_EQ(send("GET", "/open", {{"Host", host()}, {"Cookie", cookie()}}).status, 405);
}

TEST_F(PageServerTest, ServesTheRootAsTheRootPageAndNothingElseFromDisk) {
    const Headers authenticated{{"Host", host()}, {"Cookie", cookie()}};
    const HttpResponse root = send("GET", "/", authenticated);
    // The bare address answers with a 303 to the root page given to the constructor.
    EXPECT_EQ(root.status, 303);
    EXPECT_EQ(root.get("location"), "/page.html");
    // Only exact paths of the compiled-in resources are served, never files from disk.
    for (const char* target : {"/etc/passwd", "/page.html/", "/CMakeLists.txt"}) {
        EXPECT_EQ(send("GET", target, authenticated).status, 404) << target;
    }
}

TEST_F(PageServerTest, AnswersTheOtherLoopbackNames) {
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(send("GET", "/page.html", {{"Host", "localhost:" + port}, {"Cookie", cookie()}}).status, 200);
    const HttpResponse v6 =
        exchange("::1", server.port(),
                 request("GET", "/page.html", {{"Host", "[::1]:" + port}, {"Cookie", cookie()}}));
    // Status 0 means no connection could be made to ::1.
    if (v6.status == 0) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    EXPECT_EQ(v6.status, 200);
}

/// Local addresses of the listening TCP sockets on `port`, from /proc/net/tcp and tcp6 (hexadecimal).
std::vector<std::string> listeningAddresses(std::uint16_t port) {
    // The first line of each table is a header and is skipped. The local field is "ADDRESS:PORT"
    // in hexadecimal, and state 0A is a listening socket.
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const std::size_t colon = local.rfind(':');
            if (state == "0A" && std::stoul(local.substr(colon + 1), nullptr, 16) == port) {
                found.push_back(local.substr(0, colon));
            }
        }
    }
    return found;
}

TEST_F(PageServerTest, ListensOnTheLoopbackAddressesOnly) {
    const std::vector<std::string> addresses = listeningAddresses(server.port());
    ASSERT_FALSE(addresses.empty());
    for (const std::string& address : addresses) {
        // The two allowed values are the IPv4 and IPv6 loopback addresses as /proc writes them.
        EXPECT_TRUE(address == "0100007F" || address == "00000000000000000000000001000000") << address;
    }
}

// Two servers alive at the same time must get different tokens and different ports.
TEST(PageServer, EveryRunHasItsOwnToken) {
    const PageServer first(kResources, 0, "/page.html");
    const PageServer second(kResources, 0, "/page.html");
    EXPECT_NE(first.token(), second.token());
    EXPECT_NE(first.port(), second.port());
}

}  // namespace
}  // namespace windows::html
