#pragma once

#include <cstdint>

#include "classifier/ClassifierImpl.h"
#include "spamfilter/MailInfo.h"
#include "spamfilter/MailStorage.h"

/// The Training Arena's training of listed messages: the record's mark, the classifier's classes
/// "good" and "spam", the counts of trained messages and whether anything changed. A message is rebuilt
/// from its file for each step (words over 200 bytes skipped). Failures are the store's and the
/// classifier's exceptions. User-interface thread only.
class ArenaTraining {
  public:
    static constexpr const char* kGoodClass = "good";
    static constexpr const char* kSpamClass = "spam";

    ArenaTraining(brindle::yarrowspam::MailStorage& storage, brindle::classifier::ClassifierImpl& classifier,
                  std::int32_t trainedOnGood, std::int32_t trainedOnSpam);

    /// Trains the record as spam or good: nothing when it is marked so already; a record marked the other
    /// way is untrained from that class first, and both counts move. False when nothing changed.
    bool train(std::int32_t uid, bool asSpam);
    /// Sets the record's probability to the store's for its message and returns the record.
    const brindle::yarrowspam::MailInfo& recalculate(std::int32_t uid);

    std::int32_t trainedOnGood() const { return _trainedOnGood; }
    std::int32_t trainedOnSpam() const { return _trainedOnSpam; }
    /// Something was trained or untrained: the owner saves the training.
    bool changed() const { return _changed; }

  private:
    brindle::yarrowspam::MailStorage& _storage;
    brindle::classifier::ClassifierImpl& _classifier;
    std::int32_t _trainedOnGood;
    std::int32_t _trainedOnSpam;
    bool _changed = false;
};
