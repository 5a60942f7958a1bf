#pragma once

#include <cstdint>

namespace brindle::yarrowspam {

/// The numbers of messages an earlier version had trained, from its two training files.
struct OldTrainingInfo {
    std::uint32_t good = 0;
    std::uint32_t spam = 0;
};

}  // namespace brindle::yarrowspam
