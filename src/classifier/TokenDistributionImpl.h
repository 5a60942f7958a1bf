#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "classifier/KeyedToken.h"
#include "classifier/MemoryLane.h"
#include "classifier/TokenDistribution.h"
#include "classifier/TokenIterator.h"
#include "classifier/TrainingDataReader.h"

namespace brindle::classifier {

/// Token counts grouped into one MemoryLane per token length: lane i holds the tokens of exactly i
/// bytes, for i = 0 ... the maximum token size. Each class of a classifier owns one (the class's
/// training, kept for the whole run), and every message that is trained or classified is turned into
/// one; the mail info derives from it.
///
/// A token longer than the maximum has no lane: operations on it are reported through the assertion
/// facility and change nothing. Copying copies every lane. Single-threaded.
class TokenDistributionImpl : public TokenDistribution {
  public:
    explicit TokenDistributionImpl(std::uint32_t maxTokenSize);
    TokenDistributionImpl(const TokenDistributionImpl&) = default;
    TokenDistributionImpl& operator=(const TokenDistributionImpl&) = default;
    TokenDistributionImpl(TokenDistributionImpl&&) = default;
    TokenDistributionImpl& operator=(TokenDistributionImpl&&) = default;
    ~TokenDistributionImpl() override = default;

    std::uint32_t getCount(std::string_view token) const override;
    std::uint32_t getTotalCount() const override;
    std::uint32_t add(std::string_view token, std::uint32_t count) override;
    std::uint32_t remove(std::string_view token, std::uint32_t count) override;
    void clear() override;
    void compact() override;
    std::uint32_t getDistinctCount() const override;
    /// Corrupt data (a lane count other than maximum + 1, a lane that is not whole records, records out
    /// of order or repeated, a field past the end) raises DatabaseReaderException and leaves the
    /// distribution partly loaded; the caller discards it.
    void readFrom(util::database::DatabaseReader& reader) override;
    /// The same from training data read in place (ClassifierImpl::setTrainingData).
    void readFrom(TrainingDataReader& reader);
    void writeTo(util::database::DatabaseWriter& writer) const override;

    /// Adds distinct tokens sorted by length, then bytes, each with a count above 0, and compacts every
    /// lane: the same as adding each and compacting, by one merge per lane (the parser's fast path).
    void addSortedAndCompact(KeyedTokens tokens);

    TokenIterator begin() const;
    TokenIterator end() const;

    std::uint32_t getMaxTokenSize() const { return _maxTokenSize; }
    const std::vector<MemoryLane>& lanes() const { return _lanes; }

    /// Bytes held by the lanes' records and recent maps (not the lane objects themselves).
    std::size_t memoryUsage() const;

    /// Visits (token, count) in iterator order without allocating; `visit` returns false to stop.
    template <typename Visit>
    bool forEach(Visit&& visit) const {
        for (const MemoryLane& lane : _lanes) {
            if (!lane.forEach(visit)) {
                return false;
            }
        }
        return true;
    }

  private:
    template <typename Reader>
    void _read(Reader& reader);
    MemoryLane* _laneFor(std::string_view token, int line);
    const MemoryLane* _laneFor(std::string_view token, int line) const;

    std::vector<MemoryLane> _lanes;
    std::uint32_t _maxTokenSize;
};

}  // namespace brindle::classifier
