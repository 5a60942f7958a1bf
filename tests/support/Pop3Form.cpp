/*
 * Produces the two POP3 forms of a raw message. plain puts a CR before every bare LF and makes
 * sure the text ends with CR LF. reply builds the RETR answer from the plain form.
 */
#include "support/Pop3Form.h"

namespace testsupport {

std::string Pop3Form::plain(const std::string& raw) {
    std::string text;
    text.reserve(raw.size() + raw.size() / 30);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A LF at index 0 has no CR before it, so it gets one. An existing CR LF is kept as it is.
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            text += '\r';
        }
        text += raw[i];
    }
    // For example, "abc" becomes "abc\r\n", and an empty message becomes "\r\n".
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
        text += "\r\n";
    }
    return text;
}

std::string Pop3Form::reply(const std::string& raw) {
    const std::string message = plain(raw);
    std::string reply = "+OK " + std::to_string(message.size()) + " octets\r\n";
    reply.reserve(reply.size() + message.size() + message.size() / 1000 + 3);
    bool lineStart = true;
    for (const char c : message) {
        // A line starting with "." gets a second dot, so ".x\r\n" becomes "..x\r\n". lineStart
        // begins true so the first line is checked too.
        if (lineStart && c == '.') {
            reply += '.';
        }
        reply += c;
        lineStart = c == '\n';
    }
    return reply + ".\r\n";
}

}  // namespace testsupport
