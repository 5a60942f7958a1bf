#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

/// `yarrow open [--print-url]`: opens the main window of the running application (in the user's
/// browser; a window already open comes forward instead), or prints its address with the token, for
/// scripts and remote sessions (an ssh tunnel to the port). Finds the application by the address file
/// in the runtime folder. Exit status 0 done, 1 for a bad command line, 2 when no application runs or
/// it did not answer.
class OpenCommand {
  public:
    static constexpr const char* kNotRunning = "Yarrow Spam Filter is not running (no page address in ";

    /// runtimeFolder: where the application keeps its rendezvous files (RuntimeFolder).
    OpenCommand(std::string runtimeFolder, std::ostream& out, std::ostream& err);

    /// The arguments after "open".
    int run(const std::vector<std::string>& arguments);

  private:
    std::string _runtimeFolder;
    std::ostream& _out;
    std::ostream& _err;
};

}  // namespace tools
