#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

/// `yarrow send [--kind N] FILE|-`: delivers the file's bytes (or standard input's) to the running
/// application exactly as the interceptor does, as one WM_COPYDATA of kind N (0, a raw POP3 retrieval,
/// by default), and prints the application's answer on its own line: 2 spam, 1 good, 0 not processed.
/// Exit status 0 when an answer came, 1 for a bad command line, 2 when no application runs or the
/// delivery failed (the reason on the error stream).
class SendCommand {
  public:
    SendCommand(std::istream& in, std::ostream& out, std::ostream& err);

    /// The arguments after "send".
    int run(const std::vector<std::string>& arguments);

  private:
    struct Options {
        std::uint64_t kind = 0;
        std::string message;
    };
    static Options _parse(const std::vector<std::string>& arguments);

    std::istream& _in;
    std::ostream& _out;
    std::ostream& _err;
};

}  // namespace tools
