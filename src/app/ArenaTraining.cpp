/*
 * Trains and untrains one stored message at a time for the Training Arena, keeping the record's
 * mark, the classifier's two classes and the good and spam counts in step. Each call rebuilds the
 * message from the store's data before it uses the tokens.
 */
#include "app/ArenaTraining.h"

#include "spamfilter/Mail.h"

using brindle::yarrowspam::Mail;
using brindle::yarrowspam::MailInfo;

ArenaTraining::ArenaTraining(brindle::yarrowspam::MailStorage& storage,
                             brindle::classifier::ClassifierImpl& classifier, std::int32_t trainedOnGood,
                             std::int32_t trainedOnSpam)
    : _storage(storage),
      _classifier(classifier),
      _trainedOnGood(trainedOnGood),
      _trainedOnSpam(trainedOnSpam) {}

bool ArenaTraining::train(std::int32_t uid, bool asSpam) {
    // The mark is checked before the message data is read, so a repeated request costs nothing and
    // leaves the counts alone.
    MailInfo& info = _storage.getMailInfo(uid);
    const std::int32_t mark = asSpam ? MailInfo::kTrainedAsSpam : MailInfo::kTrainedAsGood;
    if (info.mark == mark) {
        return false;
    }
    const Mail mail(false, _storage.getMessageData(uid), Mail::kMaxWordLength);
    const bool marked = info.mark != MailInfo::kNotTrained;
    // `from` and `to` alias the counters. For example, with counts 10 good and 20 spam, re-marking
    // a good record as spam gives 9 and 21. An untrained record only raises `to`.
    std::int32_t& from = asSpam ? _trainedOnGood : _trainedOnSpam;
    std::int32_t& to = asSpam ? _trainedOnSpam : _trainedOnGood;
    if (marked) {
        // The old class is untrained first, so the tokens never count in both classes at once.
        _classifier.untrain(asSpam ? kGoodClass : kSpamClass, mail.getTokens());
        --from;
    }
    _classifier.train(asSpam ? kSpamClass : kGoodClass, mail.getTokens());
    info.mark = mark;
    ++to;
    _changed = true;
    return true;
}

const MailInfo& ArenaTraining::recalculate(std::int32_t uid) {
    MailInfo& info = _storage.getMailInfo(uid);
    const Mail mail(false, _storage.getMessageData(uid), Mail::kMaxWordLength);
    info.probability = _storage.getSpamProbability(mail);
    return info;
}
