#pragma once

#include <string_view>

#include "support/exceptions/Exceptions.h"

namespace exceptions {

/// A configuration was asked for a key it does not hold. what() is the full text, which reporters show;
/// shortText() leaves out the configuration text.
class KeyDoesNotExistException : public ConfigException {
  public:
    static constexpr std::string_view kText = "An error occured when tried to get a non-existsing key.";

    /// Short text: kText + " Key: '<key>'"; full text: the short text + "\n\nConfiguration text:\n" +
    /// configurationText. The configurations pass an empty configuration text.
    explicit KeyDoesNotExistException(std::string_view key, std::string_view configurationText = {});

    const char* shortText() const noexcept { return _shortText; }

  private:
    char _shortText[kBufferSize];
};

}  // namespace exceptions
