/*
 * Sums up how far training has got from the distinct-word counts of the classifier's good and spam
 * classes and the message counts passed in. weight turns the smaller of the two word counts into a
 * fraction of kWordsNeeded capped at 1, and hint picks a text naming the class or classes not yet
 * ready. Both depend only on the two per-class records built in the constructor.
 */
#include "spamfilter/LearningState.h"

#include <algorithm>
#include <string_view>

#include "spamfilter/MailStorageImpl.h"

namespace brindle::yarrowspam {
namespace {

// Keeps the learning state's target equal to the store's full-training constant, so the weight
// reaches 1 exactly where the store stops its pull.
static_assert(LearningState::kWordsNeeded == MailStorageImpl::kFullTrainingTokens,
              "the learning state describes the store's pull towards 0.5");

constexpr std::string_view kGoodClass = "good";
constexpr std::string_view kSpamClass = "spam";

std::uint32_t distinctWordsOf(const classifier::ClassifierInfo& info, std::string_view name) {
    for (const classifier::ClassInfo& entry : info.getClasses()) {
        if (entry.name == name) {
            return entry.distinctTokens;
        }
    }
    // A class missing from the classifier counts as having no words.
    return 0;
}

/// The text with %1 and %2 replaced by the numbers.
std::string fill(std::string_view text, std::uint32_t first, std::uint32_t second) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only %1 and %2 are replaced; any other character after %, or a trailing %, is copied as
        // it is. Example: "need %1 and %2" with 5 and 7 gives "need 5 and 7".
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += std::to_string(text[i + 1] == '1' ? first : second);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

LearningState::LearningState(const classifier::ClassifierInfo& info, std::uint32_t goodMessages,
                             std::uint32_t spamMessages)
    : _good{goodMessages, distinctWordsOf(info, kGoodClass)},
      _spam{spamMessages, distinctWordsOf(info, kSpamClass)} {}

LearningState::LearningState(const classifier::Classifier& classifier, std::uint32_t goodMessages,
                             std::uint32_t spamMessages)
    : LearningState(classifier.getInfo(), goodMessages, spamMessages) {}

double LearningState::weight() const {
    const std::uint32_t fewer = std::min(_good.distinctWords, _spam.distinctWords);
    // Example: with the smaller count at half of kWordsNeeded the weight is 0.5, and at twice
    // kWordsNeeded it is still 1.0.
    return std::min(1.0, static_cast<double>(fewer) / kWordsNeeded);
}

std::string LearningState::hint() const {
    const char* text = nullptr;
    if (!_good.ready() && !_spam.ready()) {
        text = kHintBoth;
    } else if (!_good.ready()) {
        text = kHintGood;
    } else if (!_spam.ready()) {
        text = kHintSpam;
    } else {
        // When both classes are ready there is no hint, so an empty string means nothing to show.
        return {};
    }
    std::string hint = fill(text, _good.wordsMissing(), _spam.wordsMissing());
    // The extra text is added when either class has no words at all, whichever hint was chosen.
    if (_good.distinctWords == 0 || _spam.distinctWords == 0) {
        hint += kNothingYet;
    }
    return hint;
}

}  // namespace brindle::yarrowspam
