#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tools {

/// One line of the readable e-mail program list: the key and the display name.
using EmailProgramListEntry = std::pair<std::string, std::string>;

/// Reads the readable source of the default e-mail program list (resources/system/emailprograms.txt):
/// one program a line, its key (the executable's file name: no blanks, lower case) and, after blanks,
/// its display name; blank lines and lines starting with '#' are skipped. Raises
/// exceptions::IllegalArgumentException naming the line for a key in capitals, a missing name or a
/// key listed twice, so that a mistake fails the build instead of shipping.
std::vector<EmailProgramListEntry> parseEmailProgramList(const std::string& text);

}  // namespace tools
