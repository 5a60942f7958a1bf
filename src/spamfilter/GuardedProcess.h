#pragma once

#include <cstdint>
#include <string>

namespace brindle::yarrowspam {

/// A running process of a protected e-mail program: its id and its program's key. Equal only when both
/// match exactly, so an id that the system hands to another program names a different GuardedProcess.
struct GuardedProcess {
    std::uint32_t processId = 0;
    std::string key;

    bool operator==(const GuardedProcess&) const = default;
};

}  // namespace brindle::yarrowspam
