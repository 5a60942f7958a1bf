#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "classifier/MessageParser.h"

namespace brindle::classifier {

class TokenCollector;

/// Splits a text into words at delimiter bytes and emits word n-grams of up to three words, each with
/// count 1 per occurrence. Bytes are taken as they are: no case folding, no decoding. Words and n-grams
/// are cut to the maximum token size.
///
/// The classifier owns one, built with delimiter " ", behaviour 1 (single words) and maximum 30, and
/// copies it with itself. Stateless between calls; a const object may be shared by one thread.
class NgramMessageParserImpl : public MessageParser {
  public:
    /// Bit set of the n-gram sizes that `behaviour` selects.
    static constexpr std::int32_t kSingleWords = 1;
    static constexpr std::int32_t kWordPairs = 2;
    static constexpr std::int32_t kWordTriples = 4;
    static constexpr std::int32_t MaxBehaviours = 8;

    /// An undefined behaviour or a maximum of 0 is reported through the assertion facility and kept.
    NgramMessageParserImpl(std::string_view delimiters, std::int32_t behaviour, std::uint32_t maxTokenSize);
    NgramMessageParserImpl(const NgramMessageParserImpl&) = default;
    NgramMessageParserImpl& operator=(const NgramMessageParserImpl&) = default;

    void parse(std::string_view text, TokenDistribution& output) const override;

    const std::string& delimiters() const { return _delimiters; }
    std::int32_t behaviour() const { return _behaviour; }
    std::uint32_t ngramWindow() const { return _ngramWindow; }
    std::uint32_t maxTokenSize() const { return _maxTokenSize; }

  private:
    class WordRing;

    void _emit(const WordRing& ring, std::uint32_t n, TokenCollector& sink) const;

    std::string _delimiters;
    std::int32_t _behaviour;
    std::uint32_t _ngramWindow;
    std::uint32_t _maxTokenSize;
    // The delimiter set as a byte table: one lookup per byte of the text.
    std::array<bool, 256> _isDelimiter{};
};

}  // namespace brindle::classifier
