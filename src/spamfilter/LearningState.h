#pragma once

#include <cstdint>
#include <string>

#include "classifier/Classifier.h"
#include "classifier/ClassifierInfo.h"

namespace brindle::yarrowspam {

/// How far the filter has learnt: per class ("good", "spam") the messages trained and the distinct
/// words the classifier holds, against the distinct words it needs before its verdicts count fully.
///
/// The store pulls every spam probability towards 0.5 by min(1, n / kWordsNeeded), n being the smaller
/// distinct-word count of the two classes (MailStorageImpl::getSpamProbability), so a filter trained on
/// one class only lets all mail through. While either class is short, hint() says in plain words what
/// to do. A value: computed once from what the classifier and the user configuration report.
class LearningState {
  public:
    /// The distinct words a class needs before the verdicts count fully (MailStorageImpl's
    /// kFullTrainingTokens).
    static constexpr std::uint32_t kWordsNeeded = 4000;

    /// Hints, with the words still missing (%1: good, %2: spam) put in by hint().
    static constexpr const char* kHintBoth =
        "Mark some good mail as Good and some spam as Spam: the filter learns what spam is from the "
        "difference between the two. Until it knows about %1 more different words of good mail and %2 "
        "of spam, its verdicts are weak and more spam gets through.";
    static constexpr const char* kHintGood =
        "Mark some good mail as Good too: the filter knows spam, but it also needs about %1 more "
        "different words of good mail before its verdicts count fully. Until then more spam gets "
        "through.";
    static constexpr const char* kHintSpam =
        "Mark some spam as Spam too: the filter knows good mail, but it also needs about %2 more "
        "different words of spam before its verdicts count fully. Until then more spam gets through.";
    /// Said when a class has no words at all: the filter then lets every message through.
    static constexpr const char* kNothingYet = " Right now it lets every message through.";

    struct ClassState {
        std::uint32_t messages = 0;       ///< messages trained into the class (TrainedOnGood/TrainedOnSpam)
        std::uint32_t distinctWords = 0;  ///< distinct words the class holds
        /// The distinct words still missing (0 when the class has enough).
        std::uint32_t wordsMissing() const {
            return distinctWords >= kWordsNeeded ? 0 : kWordsNeeded - distinctWords;
        }
        bool ready() const { return distinctWords >= kWordsNeeded; }
    };

    /// From the classifier's classes "good" and "spam" (a missing class holds nothing) and the counts of
    /// trained messages from the user configuration.
    LearningState(const classifier::ClassifierInfo& info, std::uint32_t goodMessages,
                  std::uint32_t spamMessages);
    LearningState(const classifier::Classifier& classifier, std::uint32_t goodMessages,
                  std::uint32_t spamMessages);

    const ClassState& good() const { return _good; }
    const ClassState& spam() const { return _spam; }
    /// Both classes have enough words: the verdicts count fully.
    bool ready() const { return _good.ready() && _spam.ready(); }
    /// How much the verdicts count now, 0 to 1: the factor the store applies.
    double weight() const;
    /// The plain-words hint while a class is short; empty when ready().
    std::string hint() const;

  private:
    ClassState _good;
    ClassState _spam;
};

}  // namespace brindle::yarrowspam
