#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "spamfilter/IncomingMailObserver.h"
#include "spamfilter/Mail.h"
#include "spamfilter/MailInfo.h"
#include "support/io/Bytes.h"

namespace brindle::yarrowspam {

/// The Training Arena store: every classified message as a file of the training folder, the list of
/// those messages while the Training Arena window is in use, the training history (how each message
/// was trained, kept across runs), pruning to the newest N messages, and the spam probability of a
/// message adjusted for how little the classifier has been trained.
///
/// Failures are exceptions of the program's tree: MailStorageException for unknown ids,
/// CreateMailInfoException for a message the MIME reader cannot open, and the file layer's own.
/// Lives for the whole run; used on the user-interface thread only.
class MailStorage {
  public:
    /// The keep count that keeps every message.
    static constexpr std::uint32_t kKeepAll = 0xFFFFFFFFu;

    virtual ~MailStorage() = default;

    /// The listed records in insertion order. Appends (store) never move existing records.
    virtual const std::list<MailInfo>& getMailInfos() const = 0;
    virtual const MailInfo& getMailInfo(std::int32_t id) const = 0;
    /// Raises MailStorageException "Could not get a message, it couldn't be found. UID: " + id.
    virtual MailInfo& getMailInfo(std::int32_t id) = 0;
    /// Rebuilds the list from the training folder, newest first, after deleting all but the newest
    /// keepCount files; reloads the history first. Files that fail are skipped and the last failure's
    /// text is shown once through the error reporter.
    virtual void load(std::uint32_t keepCount) = 0;
    /// Merges the marks of the listed records (other than 0) into the history and writes its file.
    virtual void saveHistory() = 0;
    /// Deletes the history file and forgets all marks; listed records keep theirs.
    virtual void clearHistory() = 0;
    /// Empties the list; the files stay.
    virtual void clear() = 0;
    /// Writes the message to the training folder; while an observer is set, lists it and tells the
    /// observer. An empty message has nothing to keep and is not stored.
    virtual void store(const Mail& mail) = 0;
    /// Deletes the message's file and its record; raises MailStorageException for an unknown id.
    virtual void remove(std::int32_t id) = 0;
    /// Deletes the file of every listed record, then empties the list.
    virtual void removeAll() = 0;
    /// Keeps only the newest keepCount files of the training folder.
    virtual void trim(std::uint32_t keepCount) = 0;
    /// The whole message file of the record.
    virtual io::filesystem::Bytes getMessageData(std::int32_t id) = 0;
    virtual std::uint32_t getCount() const = 0;
    /// Listed records whose mark is not 0.
    virtual std::uint32_t getMarkedCount() const = 0;
    /// Replaces the observer; nullptr sets none. The store does not own it.
    virtual void setObserver(IncomingMailObserver* observer) = 0;
    virtual double getSpamProbability(const Mail& mail) = 0;
    virtual std::string getFolder() const = 0;
};

}  // namespace brindle::yarrowspam
