#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "classifier/MemoryLane.h"

namespace brindle::classifier {

class TokenDistributionImpl;

/// Forward iterator over the (token, count) pairs of a TokenDistributionImpl: lanes by token length,
/// empty lanes skipped; within a lane every settled record as stored (zero counts included), then the
/// recent entries in key order. Dereferencing yields a copy. Invalidated by any change of the
/// distribution.
class TokenIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<std::string, std::uint32_t>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    TokenIterator() = default;

    value_type operator*() const;
    TokenIterator& operator++();
    TokenIterator operator++(int) {
        TokenIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TokenIterator& other) const;

  private:
    friend class TokenDistributionImpl;
    TokenIterator(const TokenDistributionImpl* owner, std::size_t lane);
    const MemoryLane& _lane() const;
    bool _inPermanent() const;
    /// Moves to the next lane with an entry, or to the end.
    void _settle();

    const TokenDistributionImpl* _owner = nullptr;
    std::size_t _laneIndex = 0;
    std::size_t _record = 0;
    MemoryLane::Recent::const_iterator _recent{};
};

}  // namespace brindle::classifier
