/*
 * Judges one intercepted message at a time. The constructor reads the saved spam count once, and
 * _spamCount then carries it from call to call. judge turns the POP3 reply into a Mail and weighs
 * the store's probability against the cutoff. For spam it lets _count raise the count, save the
 * configuration and call the listener before the mail is stored.
 */
#include "app/IncomingMailVerdict.h"

#include <limits>
#include <utility>

#include "spamfilter/Mail.h"
#include "support/config/SettingsKeys.h"

namespace {

namespace keys = util::config::keys::user;
using brindle::yarrowspam::Mail;

}  // namespace

IncomingMailVerdict::IncomingMailVerdict(brindle::yarrowspam::MailStorage& storage,
                                         brindle::yarrowspam::SpamCutoff& cutoff,
                                         util::config::Config& configuration,
                                         std::function<void()> spamCounted)
    : _storage(storage),
      _cutoff(cutoff),
      _configuration(configuration),
      _spamCounted(std::move(spamCounted)),
      _spamCount(configuration.getInt(keys::kNumberOfAutomaticallyClassifiedSpam)) {}

std::int32_t IncomingMailVerdict::judge(std::string_view pop3Reply) {
    // The same Mail is both scored and stored, so both steps see one parsed message.
    const Mail mail(true, pop3Reply.data(), static_cast<std::uint32_t>(pop3Reply.size()),
                    Mail::kMaxWordLength);
    const double probability = _storage.getSpamProbability(mail);
    const double threshold = _cutoff.getCutoff();
    // A probability that is not a number compares false: the message is good.
    const bool spam = threshold < probability;
    if (spam) {
        _count();
    }
    _storage.store(mail);
    return spam ? kSpam : kGood;
}

void IncomingMailVerdict::_count() {
    // At the largest int32 value the count stays where it is instead of wrapping, but it is still
    // saved and the listener still runs.
    if (_spamCount < std::numeric_limits<std::int32_t>::max()) {
        ++_spamCount;
    }
    // Saved before the message is stored: the count must survive a failing store.
    _configuration.setInt(keys::kNumberOfAutomaticallyClassifiedSpam, _spamCount);
    _configuration.save("");
    _spamCounted();
}
