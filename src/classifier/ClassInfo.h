#pragma once

#include <cstdint>
#include <string>

namespace brindle::classifier {

/// One class as getInfo reports it.
struct ClassInfo {
    std::string name;
    std::uint32_t distinctTokens = 0;  ///< getDistinctCount of the class
    std::uint32_t totalCount = 0;      ///< getTotalCount of the class
};

}  // namespace brindle::classifier
