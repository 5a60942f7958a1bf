#pragma once

#include "spamfilter/MailInfo.h"
#include "support/io/Bytes.h"

namespace brindle::yarrowspam {

/// Told by the store of every message stored while it is set (the open Training Arena window).
class IncomingMailObserver {
  public:
    virtual ~IncomingMailObserver() = default;
    /// Called synchronously from MailStorage::store, after the record was listed.
    virtual void onIncomingMail(const MailInfo& info, const io::filesystem::Bytes& bytes) = 0;
};

}  // namespace brindle::yarrowspam
