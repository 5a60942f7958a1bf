#pragma once

#include <string_view>

namespace brindle::classifier {

class TokenDistribution;

/// Cuts a text into tokens and adds their counts to a distribution.
class MessageParser {
  public:
    virtual ~MessageParser() = default;
    /// Adds the tokens of `text` to `output` (callers pass an empty one) and compacts it.
    virtual void parse(std::string_view text, TokenDistribution& output) const = 0;

  protected:
    MessageParser() = default;
    MessageParser(const MessageParser&) = default;
    MessageParser& operator=(const MessageParser&) = default;
};

}  // namespace brindle::classifier
