#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "classifier/ClassifierImpl.h"
#include "spamfilter/FileCollector.h"
#include "spamfilter/MailStorage.h"
#include "spamfilter/TrainingHistory.h"
#include "support/interaction/ExceptionReporter.h"
#include "support/io/ExistsFile.h"
#include "support/io/FileFinder.h"
#include "support/io/LoadFile.h"
#include "support/io/RemoveFile.h"
#include "support/io/SaveFile.h"

namespace brindle::yarrowspam {

/// MailStorage over the file objects: message files named by their digest in the training folder, the
/// history in system folder + "/traininghist.csf". Every collaborator is referenced, not owned, and
/// must outlive the store. Nothing is read at construction. Records are kept in a list (stable
/// references: the Training Arena window may hold one while a modal window lets new mail arrive)
/// with an index by id.
///
/// The adjusted spam probability pulls the classifier's towards 0.5 while its smaller class knows
/// fewer than kFullTrainingTokens distinct tokens: factor × (p − 0.5) + 0.5 with factor = n / 4000.
class MailStorageImpl : public MailStorage {
  public:
    static constexpr std::uint32_t kFullTrainingTokens = 4000;
    /// load and trim reserve room for at most this many collected files up front.
    static constexpr std::uint32_t kReservedFiles = 5000;

    static constexpr const char* kGetMailInfoFailed = "Could not get a message, it couldn't be found. UID: ";
    static constexpr const char* kRemoveFailed = "Could not remove a message, it is already gone. UID: ";
    static constexpr const char* kGetMessageDataFailed =
        "Could not get the message data for an item as it couldn't be found. UID: ";
    static constexpr const char* kCreateMailInfoFailed =
        "Couldn't access one of the messages. The reason for this could be that you have an anti-virus "
        "program running that automatically quaratines incoming e-mails that contain malicious "
        "files.\n\n";

    MailStorageImpl(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                    io::filesystem::ExistsFile& existsFile, io::filesystem::RemoveFile& remover,
                    windows::file::FileFinder& fileFinder, util::interaction::ExceptionReporter& reporter,
                    classifier::ClassifierImpl& classifier, const std::string& trainingFolder,
                    const std::string& systemFolder);
    MailStorageImpl(const MailStorageImpl&) = delete;
    MailStorageImpl& operator=(const MailStorageImpl&) = delete;

    const std::list<MailInfo>& getMailInfos() const override { return _mailInfos; }
    const MailInfo& getMailInfo(std::int32_t id) const override;
    MailInfo& getMailInfo(std::int32_t id) override;
    void load(std::uint32_t keepCount) override;
    void saveHistory() override;
    void clearHistory() override;
    void clear() override;
    void store(const Mail& mail) override;
    void remove(std::int32_t id) override;
    void removeAll() override;
    void trim(std::uint32_t keepCount) override;
    io::filesystem::Bytes getMessageData(std::int32_t id) override;
    std::uint32_t getCount() const override;
    std::uint32_t getMarkedCount() const override;
    void setObserver(IncomingMailObserver* observer) override { _observer = observer; }
    double getSpamProbability(const Mail& mail) override;
    std::string getFolder() const override { return _trainingFolder; }

    const std::string& getHistoryPath() const { return _historyPath; }
    const TrainingHistory& getHistory() const { return _history; }

  private:
    using Records = std::list<MailInfo>;

    /// Makes the record of a message file and appends it.
    MailInfo& _add(const Mail& mail, const std::string& path);
    MailInfo _createMailInfo(const Mail& mail, const std::string& path);
    /// The record with `id`; without one, a MailStorageException of `failure` followed by the id.
    Records::iterator _require(std::int32_t id, const char* failure) const;
    void _erase(Records::iterator record);
    /// The training folder's files, newest first.
    std::vector<FileCollector::File> _collect(std::uint32_t keepCount);
    void _reloadHistory();

    util::interaction::ExceptionReporter& _reporter;
    classifier::ClassifierImpl& _classifier;
    std::string _trainingFolder;
    std::string _historyPath;
    io::filesystem::LoadFile& _loader;
    io::filesystem::SaveFile& _saver;
    io::filesystem::ExistsFile& _existsFile;
    io::filesystem::RemoveFile& _remover;
    windows::file::FileFinder& _fileFinder;
    Records _mailInfos;
    std::unordered_map<std::int32_t, Records::iterator> _index;
    std::int32_t _nextId = 0;
    IncomingMailObserver* _observer = nullptr;
    TrainingHistory _history;
};

}  // namespace brindle::yarrowspam
