#pragma once

namespace windows::file {

/// Whether the standard stream with this number (0 input, 1 output, 2 error) is a terminal, where a
/// progress line can be rewritten in place.
bool isTerminal(int standardStream);

}  // namespace windows::file
