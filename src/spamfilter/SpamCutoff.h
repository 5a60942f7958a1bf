#pragma once

#include <cstdint>

namespace brindle::yarrowspam {

/// The user's spam sensitivity: a slider position from 1 to 7 that maps to the probability threshold
/// above which a message counts as spam. One object lives for the whole run; only the user-interface
/// thread uses it.
class SpamCutoff {
  public:
    virtual ~SpamCutoff();

    /// Stores the position as given, also one outside 1 to 7 (it is written back to the configuration
    /// unchanged).
    virtual void setPosition(std::int32_t position) = 0;
    virtual std::int32_t getPosition() const = 0;
    /// The threshold of the stored position. A message is spam when its probability is strictly greater.
    virtual double getCutoff() const = 0;
};

}  // namespace brindle::yarrowspam
