#include "spamfilter/SpamCutoffImpl.h"

#include <array>

#include "support/debug/Assertion.h"

namespace brindle::yarrowspam {
namespace {

// Index = position - 1; the slider labels read "50%  60%  70%  80%  90%  99%  99,9%".
constexpr std::array<double, 7> kThresholds = {0.5, 0.6, 0.7, 0.8, 0.9, 0.99, 0.999};
constexpr double kNothingIsSpam = 1.0;

}  // namespace

SpamCutoff::~SpamCutoff() = default;

SpamCutoffImpl::SpamCutoffImpl(std::int32_t position) : _position(position) {}

void SpamCutoffImpl::setPosition(std::int32_t position) {
    _position = position;
}

std::int32_t SpamCutoffImpl::getPosition() const {
    return _position;
}

double SpamCutoffImpl::getCutoff() const {
    if (_position < 1 || _position > static_cast<std::int32_t>(kThresholds.size())) {
        // The assertion log names this fixed place so that reports stay comparable across versions.
        debug::raiseAssertion("false", nullptr, "SpamCutoffImpl", 73);
        return kNothingIsSpam;
    }
    return kThresholds[static_cast<std::size_t>(_position - 1)];
}

}  // namespace brindle::yarrowspam
