/*
 * Keeps the in-memory list of message records for the training folder and mirrors each change on
 * disk through the injected file objects. load collects the folder's files newest first, deletes
 * those past the keep count, rereads the training history and rebuilds the list from the remaining
 * files; store saves a new message and adds a record only while an observer is set. Records live
 * in a std::list and are found by id through _index, and every add and erase updates both
 * together. Marks reach the history file only through saveHistory, and the classifier's spam score
 * is damped towards 0.5 until training is broad enough.
 */
#include "spamfilter/MailStorageImpl.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/message/MessageImpl.h"
#include "platform/message/OleDate.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/StringHelper.h"

namespace brindle::yarrowspam {
namespace {

// The assertion and report positions name this fixed source so that reports stay comparable across
// versions.
constexpr const char* kSource = "MailStorageImpl";
// Method names and positions handed to the reporter by _add and load; they are fixed values, not
// taken from where the report is made.
constexpr const char* kAddMethod = "brindle::yarrowspam::MailStorageImpl::_add";
constexpr const char* kLoadMethod = "brindle::yarrowspam::MailStorageImpl::load";
constexpr int kAddUnexpectedLine = 358;
constexpr int kAddUnknownLine = 363;
constexpr int kLoadUnknownLine = 160;
// Class name whose score getSpamProbability reads; a classifier without it gives the neutral 0.5.
constexpr const char* kSpamClass = "spam";

// A header field for the list. A character that the user's locale cannot show becomes '?' rather than
// making the whole message unlistable.
std::string toListText(const std::wstring& text) {
    // The whole string is tried first; only when that fails is each character converted alone, so
    // one bad character costs one '?', e.g. "abc" with an unshowable 'b' comes out as "a?c".
    try {
        return util::toNarrow(text);
    } catch (const exceptions::StringHelperException&) {
        std::string narrow;
        for (const wchar_t c : text) {
            try {
                narrow += util::toNarrow(std::wstring(1, c));
            } catch (const exceptions::StringHelperException&) {
                narrow += '?';
            }
        }
        return narrow;
    }
}

// Appends the id as text to a failure message, e.g. the remove failure with id 17 ends in "UID:
// 17"; the tests show a negative id keeps its sign.
std::string withId(const char* text, std::int32_t id) {
    return std::string(text) + util::numberToText(id);
}

// Adds a slash only when the folder does not already end in one: "/a/" and "/a" with "f" both give
// "/a/f", and an empty folder gives "/f".
std::string joinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

}  // namespace

// The history path is computed once here from the system folder, so getHistoryPath returns the
// same value for the store's whole life.
MailStorageImpl::MailStorageImpl(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                                 io::filesystem::ExistsFile& existsFile, io::filesystem::RemoveFile& remover,
                                 windows::file::FileFinder& fileFinder,
                                 util::interaction::ExceptionReporter& reporter,
                                 classifier::ClassifierImpl& classifier, const std::string& trainingFolder,
                                 const std::string& systemFolder)
    : _reporter(reporter),
      _classifier(classifier),
      _trainingFolder(trainingFolder),
      _historyPath(joinPath(systemFolder, TrainingHistory::kFileName)),
      _loader(loader),
      _saver(saver),
      _existsFile(existsFile),
      _remover(remover),
      _fileFinder(fileFinder) {}

// The index holds mutable list iterators, so even this const lookup returns one that non-const
// callers use to edit or erase the record.
MailStorageImpl::Records::iterator MailStorageImpl::_require(std::int32_t id, const char* failure) const {
    const auto found = _index.find(id);
    if (found == _index.end()) {
        throw exceptions::MailStorageException(withId(failure, id));
    }
    return found->second;
}

// The index entry goes first because its key is read through the iterator, which the list erase
// invalidates.
void MailStorageImpl::_erase(Records::iterator record) {
    _index.erase(record->id);
    _mailInfos.erase(record);
}

const MailInfo& MailStorageImpl::getMailInfo(std::int32_t id) const {
    return *_require(id, kGetMailInfoFailed);
}

// The mutable reference is how callers set a record's mark, which only saveHistory carries into
// the history.
MailInfo& MailStorageImpl::getMailInfo(std::int32_t id) {
    return *_require(id, kGetMailInfoFailed);
}

double MailStorageImpl::getSpamProbability(const Mail& mail) {
    const classifier::Classification classification = _classifier.classify(mail.getTokens());
    const auto spamIt = classification.find(kSpamClass);
    if (spamIt == classification.end()) {
        debug::raiseAssertion("spamIt != classification.end()",
                              "The classifier is missing the spam class (_createMailInfo).", kSource, 394);
        // Without a spam class nothing can be called spam: neutral, as for an untrained classifier.
        return 0.5;
    }
    const double probability = spamIt->second;
    const std::vector<classifier::ClassInfo> classes = _classifier.getInfo().getClasses();
    // A class count other than two is only asserted: with fewer than two the factor is 0 and the
    // result exactly 0.5, and with more only the first two classes are compared.
    if (classes.size() != 2) {
        debug::raiseAssertion("infos.getClasses().size() == 2", nullptr, kSource, 398);
    }
    const std::uint32_t distinct =
        classes.size() < 2 ? 0 : std::min(classes[0].distinctTokens, classes[1].distinctTokens);
    // With 2000 distinct tokens in the smaller class the factor is 0.5, so a raw score of 0.9
    // becomes 0.5 × 0.4 + 0.5 = 0.7; from 4000 on the factor stays 1 and the raw score is returned
    // unchanged.
    const double factor = std::min(1.0, static_cast<double>(distinct) / kFullTrainingTokens);
    const double adjustedProbability = factor * (probability - 0.5) + 0.5;
    // The negated form also catches a NaN result, which fails both comparisons.
    if (!(adjustedProbability >= 0 && adjustedProbability <= 1)) {
        debug::raiseAssertion("adjustedProbability >= 0 && adjustedProbability <= 1", nullptr, kSource, 405);
    }
    return adjustedProbability;
}

// Only message parsing failures become a CreateMailInfoException carrying the user-facing text;
// the remaining fields come from the Mail, the history and the classifier outside the try, so
// their exceptions pass through as they are.
MailInfo MailStorageImpl::_createMailInfo(const Mail& mail, const std::string& path) {
    MailInfo info;
    try {
        // The list shows header fields only: the body is parsed only where decoding them needs it.
        const windows::com::message::MessageImpl message(
            mail.getBytes(), windows::com::message::MessageImpl::Parsing::kHeadersFirst);
        const std::wstring from = message.getFrom();
        const std::wstring to = message.getTo();
        const std::wstring subject = message.getSubject();
        info.date = windows::com::message::OleDate::formatSentOn(message);
        info.from = toListText(from);
        info.to = toListText(to);
        info.subject = toListText(subject);
    } catch (const exceptions::MessageException& e) {
        throw exceptions::CreateMailInfoException(std::string(kCreateMailInfoFailed) + e.what());
    }
    info.path = path;
    info.size = static_cast<std::uint32_t>(mail.getBytes().size());
    info.digest = mail.getDigest();
    // The mark comes from the history as last read or saved, not from any earlier record, so a
    // mark set on a record survives a reload only after saveHistory.
    info.mark = _history.getMark(info.digest);
    info.probability = getSpamProbability(mail);
    return info;
}

// The id is assigned and _nextId advanced only after the record is built, so a message that fails
// to parse takes no id. CreateMailInfoException is rethrown without a report because it already
// carries its text; any other exception is reported and then rethrown.
MailInfo& MailStorageImpl::_add(const Mail& mail, const std::string& path) {
    try {
        MailInfo info = _createMailInfo(mail, path);
        info.id = _nextId;
        _mailInfos.push_back(std::move(info));
        ++_nextId;
        // std::prev of end is the node just pushed; list iterators stay valid while other nodes
        // are added or erased, which is what lets _index hold them.
        const auto record = std::prev(_mailInfos.end());
        _index[record->id] = record;
        return *record;
    } catch (const exceptions::CreateMailInfoException&) {
        throw;
    } catch (const exceptions::Exception& e) {
        _reporter.report(e, kAddMethod, kSource, kAddUnexpectedLine);
        throw;
    } catch (...) {
        _reporter.report(kAddMethod, kSource, kAddUnknownLine);
        throw;
    }
}

std::vector<FileCollector::File> MailStorageImpl::_collect(std::uint32_t keepCount) {
    // Reserves one more than the keep count, capped at kReservedFiles, e.g. keepCount 2 reserves
    // 3; the 64-bit sum keeps keepCount + 1 from wrapping when keepCount is the largest 32-bit
    // value.
    FileCollector collector(std::min<std::uint64_t>(std::uint64_t{keepCount} + 1, kReservedFiles));
    _fileFinder.find(_trainingFolder, collector);
    collector.sortNewestFirst();
    return std::move(collector.files());
}

// The history is read into a fresh object and assigned only at the end, so a read failure leaves
// the previous history in place; a missing file gives an empty history.
void MailStorageImpl::_reloadHistory() {
    TrainingHistory history;
    if (_existsFile.exists(_historyPath)) {
        history.read(_loader.load(_historyPath));
    }
    _history = std::move(history);
}

void MailStorageImpl::load(std::uint32_t keepCount) {
    std::vector<FileCollector::File> files = _collect(keepCount);
    // Files past the first keepCount are the oldest ones and are deleted; a failed delete is
    // ignored, and the file is left out of this load either way, e.g. five files with keepCount 2
    // list only the two newest.
    if (files.size() > keepCount) {
        for (auto file = files.begin() + keepCount; file != files.end(); ++file) {
            try {
                _remover.remove(file->path);
            } catch (const exceptions::Exception&) {
                // Kept for now; the next load or trim tries again.
            }
        }
        files.resize(keepCount);
    }
    // This runs before clear(), so a history that fails to read throws out of load with the old
    // records still listed, after the extra files are already deleted.
    _reloadHistory();
    clear();

    // Only the text of the last failing file is kept and shown once after the loop, so one bad
    // file neither stops the others from being listed nor produces one dialog per file.
    std::string errorText;
    for (const FileCollector::File& file : files) {
        try {
            io::filesystem::Bytes bytes = _loader.load(file.path);
            if (bytes.empty()) {
                // An empty file (a copy cut short, a file made by hand) is no message: nothing to list,
                // nothing to report, and left where it is.
                continue;
            }
            const Mail mail(false, std::move(bytes), Mail::kMaxWordLength);
            _add(mail, file.path);
        } catch (const exceptions::Exception& e) {
            errorText = e.what();
        } catch (...) {
            // Exceptions outside the library's hierarchy are reported at once through the reporter
            // and the loop goes on.
            _reporter.report(kLoadMethod, kSource, kLoadUnknownLine);
        }
    }
    if (!errorText.empty()) {
        _reporter.reportError(errorText);
    }
}

// Merges into a copy and replaces _history only after the save succeeds, so a failed save leaves
// the in-memory history unchanged. Records marked kNotTrained leave existing entries alone, so a
// mark can be set or changed here but never cleared.
void MailStorageImpl::saveHistory() {
    TrainingHistory merged = _history;
    for (const MailInfo& info : _mailInfos) {
        if (info.mark != MailInfo::kNotTrained) {
            merged.setMark(info.digest, info.mark);
        }
    }
    _saver.save(_historyPath, merged.write());
    _history = std::move(merged);
}

// Only the file and the in-memory history are cleared; marks on listed records stay until the next
// load rereads the now empty history.
void MailStorageImpl::clearHistory() {
    if (_existsFile.exists(_historyPath)) {
        _remover.remove(_historyPath);
    }
    _history.clear();
}

void MailStorageImpl::clear() {
    _mailInfos.clear();
    _index.clear();
}

// The file is saved whether or not an observer is set; storing the same mail again rewrites the
// same file but, while observed, adds another record with a new id.
void MailStorageImpl::store(const Mail& mail) {
    if (mail.getBytes().empty()) {
        // An empty message (an empty retrieval reply, or nothing at all): nothing to list or train on,
        // and an input of no bytes has no name to keep it under.
        return;
    }
    const std::string path = joinPath(_trainingFolder, mail.getFileName());
    _saver.save(path, mail.getBytes());
    // Without an observer nothing is added to the list; the saved file is listed only by a later
    // load.
    if (_observer != nullptr) {
        const MailInfo& info = _add(mail, path);
        _observer->onIncomingMail(info, mail.getBytes());
    }
}

// The file goes first, so if removing it throws the record stays listed; the history entry for its
// digest is kept.
void MailStorageImpl::remove(std::int32_t id) {
    const auto record = _require(id, kRemoveFailed);
    _remover.remove(record->path);
    _erase(record);
}

void MailStorageImpl::removeAll() {
    // Records leave the list as their files go, so a failure part-way leaves exactly the records whose
    // files are still there.
    while (!_mailInfos.empty()) {
        _remover.remove(_mailInfos.front().path);
        _erase(_mailInfos.begin());
    }
}

// Unlike load, this drops only records whose files were actually deleted and leaves the history
// untouched; a file that fails to delete stays listed with its record.
void MailStorageImpl::trim(std::uint32_t keepCount) {
    std::vector<FileCollector::File> files = _collect(keepCount);
    if (files.size() <= keepCount) {
        return;
    }
    for (auto file = files.begin() + keepCount; file != files.end(); ++file) {
        try {
            _remover.remove(file->path);
        } catch (const exceptions::Exception&) {
            continue;
        }
        // A linear search by path, since _index is keyed by id; a deleted file without a record,
        // e.g. one stored while unobserved, removes nothing from the list.
        const auto record = std::find_if(_mailInfos.begin(), _mailInfos.end(),
                                         [&](const MailInfo& info) { return info.path == file->path; });
        if (record != _mailInfos.end()) {
            _erase(record);
        }
    }
}

io::filesystem::Bytes MailStorageImpl::getMessageData(std::int32_t id) {
    // The file is read again on every call; an unknown id throws before any read.
    return _loader.load(_require(id, kGetMessageDataFailed)->path);
}

std::uint32_t MailStorageImpl::getCount() const {
    return static_cast<std::uint32_t>(_mailInfos.size());
}

std::uint32_t MailStorageImpl::getMarkedCount() const {
    // Counts records with any mark other than kNotTrained, whether it came from the history or was
    // set since the last load.
    return static_cast<std::uint32_t>(
        std::count_if(_mailInfos.begin(), _mailInfos.end(),
                      [](const MailInfo& info) { return info.mark != MailInfo::kNotTrained; }));
}

}  // namespace brindle::yarrowspam
