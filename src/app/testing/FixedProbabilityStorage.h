#pragma once

#include "spamfilter/MailStorageImpl.h"

/// The real store with the classifier's judgement replaced by a fixed probability, so that a verdict's
/// own comparison can be tested at its edges. Storing, trimming and the rest are the store's own.
class FixedProbabilityStorage : public brindle::yarrowspam::MailStorageImpl {
  public:
    using MailStorageImpl::MailStorageImpl;
    double getSpamProbability(const brindle::yarrowspam::Mail&) override { return probability; }
    double probability = 0.5;
};
