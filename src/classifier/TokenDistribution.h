#pragma once

#include <cstdint>
#include <string_view>

namespace util::database {
class DatabaseReader;
class DatabaseWriter;
}  // namespace util::database

namespace brindle::classifier {

/// Token (byte string) to 32-bit occurrence count: the unit that is trained and classified.
class TokenDistribution {
  public:
    virtual ~TokenDistribution() = default;

    /// The token's count, 0 if absent.
    virtual std::uint32_t getCount(std::string_view token) const = 0;
    /// Sum of all counts.
    virtual std::uint32_t getTotalCount() const = 0;
    /// Adds `count` (> 0) and returns the new count. Overflow is not checked.
    virtual std::uint32_t add(std::string_view token, std::uint32_t count) = 0;
    /// Subtracts at most the stored count and returns the new count.
    virtual std::uint32_t remove(std::string_view token, std::uint32_t count) = 0;
    virtual void clear() = 0;
    /// Settles recent additions into the compact store; no count changes.
    virtual void compact() = 0;
    /// Number of tokens with a count above 0.
    virtual std::uint32_t getDistinctCount() const = 0;
    /// Replaces the content with the serialised form; corrupt data raises DatabaseReaderException.
    virtual void readFrom(util::database::DatabaseReader& reader) = 0;
    /// Appends the serialised form; the distribution is unchanged.
    virtual void writeTo(util::database::DatabaseWriter& writer) const = 0;

  protected:
    TokenDistribution() = default;
    TokenDistribution(const TokenDistribution&) = default;
    TokenDistribution& operator=(const TokenDistribution&) = default;
};

}  // namespace brindle::classifier
