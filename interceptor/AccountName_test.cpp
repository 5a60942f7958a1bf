/*
 * Checks AccountName::parse against a table of user names; each row gives the text, whether it
 * must be accepted and, if so, the host, port and user it must yield. The accepted rows cover the
 * short form with the default port 110, the long form, users holding '@' or colons, and bracketed
 * IPv6 hosts. The rejected rows cover missing parts, port 0 or above 65535, a space in the host,
 * unclosed or non-address brackets, and control characters in the user.
 */
#include "interceptor/AccountName.h"

#include <gtest/gtest.h>

namespace interceptor {
namespace {

TEST(AccountNameTest, ParsesBothFormsAndRejectsTheRest) {
    // Host, port and user are compared only when valid is true; rejected rows fill them with empty
    // texts and 0.
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
        const char* user;
    };
    // In "host:alice:x" the field after the host is not a number, so it becomes part of the user
    // and the port stays 110. "host:70000:alice" fails because 70000 does not fit a 16-bit port.
    const Case cases[] = {
        {"pop.example.com:alice", true, "pop.example.com", 110, "alice"},
        {"pop.example.com:995:alice", true, "pop.example.com", 995, "alice"},
        {"pop.example.com:alice@example.com", true, "pop.example.com", 110, "alice@example.com"},
        {"host:110:user:with:colons", true, "host", 110, "user:with:colons"},
        {"host:alice:x", true, "host", 110, "alice:x"},
        {"127.0.0.1:2110:bob", true, "127.0.0.1", 2110, "bob"},
        {"[::1]:110:bob", true, "::1", 110, "bob"},
        {"[::1]:bob", true, "::1", 110, "bob"},
        {"alice", false, "", 0, ""},
        {":alice", false, "", 0, ""},
        {"host:", false, "", 0, ""},
        {"host:995:", false, "", 0, ""},
        {"host:0:alice", false, "", 0, ""},
        {"host:70000:alice", false, "", 0, ""},
        {"ho st:alice", false, "", 0, ""},
        {"[::1:alice", false, "", 0, ""},
        {"[nothex]:110:alice", false, "", 0, ""},
        {"", false, "", 0, ""},
        // Control characters in the user would split or bend the USER line sent upstream.
        {"host:alice\rRETR 1", false, "", 0, ""},
        {"host:alice\nRETR 1", false, "", 0, ""},
        {"host:995:alice\r", false, "", 0, ""},
        {"host:al\tice", false, "", 0, ""},
        {"host:alice\x7f", false, "", 0, ""},
        {"host:\x1b[2Jalice", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        // Every failure reported below names the input text.
        SCOPED_TRACE(c.text);
        const auto account = AccountName::parse(c.text);
        // ASSERT rather than EXPECT: a mismatch ends the test here, so the dereferences below
        // never touch an empty optional.
        ASSERT_EQ(account.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(account->host, c.host);
            EXPECT_EQ(account->port, c.port);
            EXPECT_EQ(account->user, c.user);
        }
    }
}

}  // namespace
}  // namespace interceptor
