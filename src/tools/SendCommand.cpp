/*
 * Runs the send subcommand. _parse turns the arguments into one message name and a numeric kind.
 * run then reads the message's bytes from standard input or a file, hands them to a CopyDataClient
 * found for the running application, and prints its numeric answer. A bad command line ends with
 * the reason, the usage text and kUsage. An error while reading or delivering ends with the reason
 * alone and kFailure. The message is read before the application is looked up, so a missing file
 * fails even when nothing is running.
 */
#include "tools/SendCommand.h"

#include <charconv>
#include <istream>
#include <iterator>
#include <ostream>

#include "platform/file/LoadFileImpl.h"
#include "platform/window/CopyDataClient.h"
#include "support/exceptions/Exceptions.h"
#include "tools/YarrowCommand.h"
#include "tools/YarrowOptions.h"

namespace tools {

SendCommand::SendCommand(std::istream& in, std::ostream& out, std::ostream& err)
    : _in(in), _out(out), _err(err) {}

SendCommand::Options SendCommand::_parse(const std::vector<std::string>& arguments) {
    Options options;
    bool haveMessage = false;
    bool onlyNames = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // After "--" every argument is a message name, so a file whose name looks like an option
        // can still be sent.
        if (!onlyNames && argument == "--") {
            onlyNames = true;
        } else if (!onlyNames && argument == "--kind") {
            if (i + 1 >= arguments.size()) {
                throw exceptions::IllegalArgumentException("--kind needs a value");
            }
            const std::string& text = arguments[++i];
            // from_chars into the unsigned 64-bit field rejects a leading minus and anything past
            // its largest value. The further checks reject empty text and trailing characters; for
            // example, "12x" stops at "x" and is refused.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.kind);
            if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
                throw exceptions::IllegalArgumentException(
                    "--kind takes a number from 0 to 18446744073709551615, not '" + text + "'");
            }
        } else if (!onlyNames && argument.size() > 1 && argument[0] == '-') {
            throw exceptions::IllegalArgumentException("unknown option '" + argument + "'");
        } else if (haveMessage) {
            throw exceptions::IllegalArgumentException("send takes one message");
        } else {
            options.message = argument;
            haveMessage = true;
        }
    }
    if (!haveMessage) {
        throw exceptions::IllegalArgumentException("send needs a message (a file, or - for standard input)");
    }
    return options;
}

int SendCommand::run(const std::vector<std::string>& arguments) {
    Options options;
    try {
        options = _parse(arguments);
    } catch (const exceptions::IllegalArgumentException& e) {
        _err << "yarrow: " << e.what() << "\n" << YarrowOptions::kUsage;
        return YarrowCommand::kUsage;
    }
    try {
        io::filesystem::Bytes bytes;
        if (options.message == YarrowOptions::kStandardInput) {
            bytes.assign(std::istreambuf_iterator<char>(_in), std::istreambuf_iterator<char>());
        } else {
            io::filesystem::LoadFileImpl loader;
            bytes = loader.load(options.message);
        }
        const windows::window::CopyDataClient client =
            windows::window::CopyDataClient::toRunningApplication();
        const windows::window::LRESULT answer = client.send(options.kind, bytes.data(), bytes.size());
        _out << answer << "\n";
        return YarrowCommand::kDone;
    } catch (const exceptions::Exception& e) {
        _err << "yarrow: " << e.what() << "\n";
    }
    return YarrowCommand::kFailure;
}

}  // namespace tools
