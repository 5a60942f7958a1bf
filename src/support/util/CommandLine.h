#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace util {

/// The process's command line as arguments; the program name counts as the first. Built from main's
/// argc/argv, from an argument list (windows::process::readOwnCommandLine reads the running process's),
/// or from a single command-line text split by split().
class CommandLine {
  public:
    CommandLine(int argc, const char* const argv[]);
    explicit CommandLine(std::vector<std::string> arguments);

    /// Splits a command-line text at blanks; double quotes group blanks into an argument and are then
    /// removed ("\"/opt/my mail/run\" -minimized" gives "/opt/my mail/run" and "-minimized"). Repeated
    /// blanks separate like one. Raises CommandLineConverterException for an unmatched double quote.
    static CommandLine fromText(const std::string& text);
    static std::vector<std::string> split(const std::string& text);

    std::size_t size() const { return _arguments.size(); }
    /// The argument at `index`, which must be below size().
    const std::string& operator[](std::size_t index) const { return _arguments.at(index); }
    const std::vector<std::string>& arguments() const { return _arguments; }

  private:
    std::vector<std::string> _arguments;
};

}  // namespace util
