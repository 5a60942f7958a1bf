#pragma once

#include <cstdint>

#include "spamfilter/SpamCutoff.h"

namespace brindle::yarrowspam {

/// Positions 1..7 give 0.5, 0.6, 0.7, 0.8, 0.9, 0.99 and 0.999. Any other position is reported as an
/// assertion on every getCutoff and gives 1.0, which no probability exceeds: a bad configuration value
/// never turns good mail into spam.
class SpamCutoffImpl : public SpamCutoff {
  public:
    explicit SpamCutoffImpl(std::int32_t position);

    void setPosition(std::int32_t position) override;
    std::int32_t getPosition() const override;
    double getCutoff() const override;

  private:
    std::int32_t _position;
};

}  // namespace brindle::yarrowspam
