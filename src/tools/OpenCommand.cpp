/*
 * Runs `yarrow open`. It checks the arguments and reads the page address the application left in
 * the runtime folder. It then either prints that address or sends an open request to it.
 */
#include "tools/OpenCommand.h"

#include <ostream>

#include "platform/html/OpenRequest.h"
#include "platform/html/PageAddressFile.h"

namespace tools {

OpenCommand::OpenCommand(std::string runtimeFolder, std::ostream& out, std::ostream& err)
    : _runtimeFolder(std::move(runtimeFolder)), _out(out), _err(err) {}

int OpenCommand::run(const std::vector<std::string>& arguments) {
    const bool print = arguments.size() == 1 && arguments[0] == "--print-url";
    // Arguments are checked before the address file, so a bad command line gets status 1 even when
    // nothing is running.
    if (!arguments.empty() && !print) {
        _err << "yarrow: open takes no argument but --print-url\nusage: yarrow open [--print-url]\n";
        return 1;
    }
    const std::optional<std::string> address = windows::html::PageAddressFile::read(_runtimeFolder);
    if (!address) {
        // kNotRunning ends with an open parenthesis, which the folder and ")." close.
        _err << "yarrow: " << kNotRunning << _runtimeFolder << ").\n";
        return 2;
    }
    if (print) {
        _out << *address << "\n";
        return 0;
    }
    // An empty string from send means the application answered the request.
    const std::string failure = windows::html::OpenRequest::send(*address);
    if (!failure.empty()) {
        _err << "yarrow: the application's window could not be opened: " << failure << "\n";
        return 2;
    }
    return 0;
}

}  // namespace tools
