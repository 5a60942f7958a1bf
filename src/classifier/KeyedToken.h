#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "classifier/MemoryLane.h"

namespace brindle::classifier {

/// A distinct token of a message with its count there and its search key: `prefix` (MemoryLane::prefixOf)
/// and `hash` (MemoryLane::hashOf). The key depends on the token alone, so it is computed once, as the
/// token is collected, and serves the collector's own table, the merge into lanes and the lookups in
/// every class.
struct KeyedToken {
    std::string_view token;
    std::uint32_t count;
    std::uint32_t hash;
    std::uint64_t prefix;

    static KeyedToken of(std::string_view token, std::uint32_t count) {
        const std::uint64_t prefix = MemoryLane::prefixOf(token);
        return {token, count, MemoryLane::hashOf(token, prefix), prefix};
    }
};

/// A message's distinct tokens in the lanes' order: by length, then by bytes (TokenIterator order).
using KeyedTokens = std::span<const KeyedToken>;

}  // namespace brindle::classifier
