#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "spamfilter/MailStorage.h"
#include "spamfilter/SpamCutoff.h"
#include "support/config/Config.h"

/// The verdict on one intercepted message, in this order: the message is read from its POP3 retrieval
/// reply, the store gives its spam probability, the cutoff its threshold; spam is counted and the count
/// saved in the user configuration (and the listener told), and only then is the message stored in the
/// Training Arena. Counting first keeps the count of a message whose store fails.
///
/// The main window (GuiDialog) owns one and answers WM_COPYDATA with judge's result; the checks of the
/// window message itself (record, filter switch, kind) stay with the window. Store, cutoff and
/// configuration are referenced, not owned, and outlive it. User-interface thread only.
class IncomingMailVerdict {
  public:
    /// The answers to the interceptor.
    static constexpr std::int32_t kGood = 1;
    static constexpr std::int32_t kSpam = 2;

    /// Reads the spam count (NumberOfAutomaticallyClassifiedSpam) from the configuration. spamCounted
    /// runs after each counted spam has been saved, before the message is stored.
    IncomingMailVerdict(brindle::yarrowspam::MailStorage& storage, brindle::yarrowspam::SpamCutoff& cutoff,
                        util::config::Config& configuration, std::function<void()> spamCounted);

    /// Judges and stores one message given as a POP3 retrieval reply: kSpam exactly when the threshold
    /// is below the probability (an equal probability or one that is not a number is good), else kGood.
    /// Failures of the store, the configuration or the listener pass to the caller; a spam count saved
    /// before such a failure stays saved.
    std::int32_t judge(std::string_view pop3Reply);

    /// The spam counted so far, in this run and before; it stops at the largest 32-bit value.
    std::int32_t spamCount() const { return _spamCount; }

  private:
    void _count();

    brindle::yarrowspam::MailStorage& _storage;
    brindle::yarrowspam::SpamCutoff& _cutoff;
    util::config::Config& _configuration;
    std::function<void()> _spamCounted;
    std::int32_t _spamCount;
};
