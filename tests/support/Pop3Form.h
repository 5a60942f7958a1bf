#pragma once

#include <string>

namespace testsupport {

/// A raw message (a corpus file, LF or CR LF line ends) in the forms it takes on its way from a POP3
/// server into the application: the same forms tests/e2e/pop3_form.py writes for the end-to-end tests.
class Pop3Form {
  public:
    /// The message as the server holds it and the application stores it: every line ended by CR LF (a
    /// CR LF already there stays), the last one too.
    static std::string plain(const std::string& raw);

    /// The server's reply to RETR: "+OK N octets" (N the size of the plain form), the plain form
    /// dot-stuffed, and the terminating line. The plain form of a plain form is itself, so either may
    /// be given.
    static std::string reply(const std::string& raw);
};

}  // namespace testsupport
