#pragma once

#include <string>

namespace exceptions {

/// The system's error text for an errno value, in the form every exception text ends with:
/// "System error message: <text> Error code: <code>." Codes the C library has no text for read
/// "Error message not found.". The whole text is at most 2047 characters.
std::string systemErrorText(int code);

/// systemErrorText of the calling thread's current errno (the "last error").
std::string lastSystemErrorText();

}  // namespace exceptions
