/*
 * Exercises MailStorageImpl against an in-memory file system and file finder, a recording reporter
 * and assertion handler, and a real classifier with the classes "good" and "spam". Each test gets
 * a fresh fixture, places message files with chosen modification times through putMessage, and
 * then checks the listed records, the files left on disk and what was reported. The cases cover
 * storing with and without an observer, the ordering and deletion done by load and trim, history
 * round trips and the history's byte layout, lookups of unknown ids, and the damping of the spam
 * probability.
 */
#include "spamfilter/MailStorageImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "support/MemoryFileFinder.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingAssertionHandler.h"
#include "support/RecordingReporter.h"
#include "support/database/DatabaseReader.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"

namespace brindle::yarrowspam {
namespace {

constexpr const char* kTraining = "/data/training";
constexpr const char* kSystem = "/data/system";
// Must equal the path the store derives from kSystem and the history file name, which
// PathsFollowTheFolders checks.
constexpr const char* kHistory = "/data/system/traininghist.csf";

// Keeps a copy of each record and its bytes, so later changes in the store do not alter what was
// seen.
class RecordingObserver : public IncomingMailObserver {
  public:
    void onIncomingMail(const MailInfo& info, const io::filesystem::Bytes& bytes) override {
        seen.push_back({info, std::string(bytes.begin(), bytes.end())});
    }
    std::vector<std::pair<MailInfo, std::string>> seen;
};

std::string message(const std::string& subject) {
    // The body repeats the subject, so different subjects give different bytes and thus different
    // file names in the training folder.
    return "From: \"Alice\" <alice@example.org>\r\nTo: bob@example.org\r\nSubject: " + subject +
           "\r\nDate: Mon, 2 Jan 2006 10:00:00 +0000\r\n\r\nbody of " + subject + "\r\n";
}

Mail mailOf(const std::string& text) {
    return Mail(false, io::filesystem::Bytes(text.begin(), text.end()), Mail::kMaxWordLength);
}

class MailStorageImplTest : public ::testing::Test {
  protected:
    // The recording handler is installed through assertions, so raised assertions land in
    // handler.reports instead of stopping the test.
    MailStorageImplTest() : finder(files), assertions(handler) {
        // Two classes, as getSpamProbability expects; with no training yet the store then reports
        // exactly 0.5.
        classifier.addClass("good");
        classifier.addClass("spam");
    }

    /// A message file in the training folder, created at `time`; returns its path.
    std::string putMessage(const std::string& subject, std::uint64_t time) {
        const Mail mail = mailOf(message(subject));
        const std::string path = std::string(kTraining) + "/" + mail.getFileName();
        files.put(path, message(subject));
        // The finder's time decides the newest-first order used by load and trim.
        finder.times[path] = time;
        return path;
    }

    std::vector<std::string> listedSubjects() const {
        std::vector<std::string> subjects;
        for (const MailInfo& info : storage.getMailInfos()) {
            subjects.push_back(info.subject);
        }
        return subjects;
    }

    // Trains one class on `distinct` different words, e.g. prefix "cheap" and 3 give "cheap0
    // cheap1 cheap2 ", to set the distinct token counts that drive the damping.
    void trainWords(const std::string& className, const std::string& prefix, int distinct) {
        std::string text;
        for (int i = 0; i < distinct; ++i) {
            text += prefix + std::to_string(i) + " ";
        }
        classifier.train(className, text);
    }

    testsupport::MemoryFileSystem files;
    testsupport::MemoryFileFinder finder;
    testsupport::RecordingReporter reporter;
    classifier::ClassifierImpl classifier;
    testsupport::RecordingAssertionHandler handler;
    debug::AssertionHandlerInitializer assertions;
    // The one in-memory file system serves as loader, saver, existence check and remover, so every
    // file operation sees the same files.
    MailStorageImpl storage{files, files, files, files, finder, reporter, classifier, kTraining, kSystem};
};

// Without an observer store only writes the file; with one, each store adds a record with the next
// id even for the same mail, while the folder keeps one file because the name follows the content.
// Mark 0 and probability 0.5 come from the empty history and the untrained classifier.
TEST_F(MailStorageImplTest, StoreWritesTheFileAndListsOnlyWhileObserved) {
    const Mail mail = mailOf(message("first"));
    storage.store(mail);
    const std::string path = std::string(kTraining) + "/" + mail.getFileName();
    EXPECT_EQ(files.text(path), message("first"));
    EXPECT_EQ(storage.getCount(), 0u);

    RecordingObserver observer;
    storage.setObserver(&observer);
    storage.store(mail);
    storage.store(mail);
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(files.files.size(), 1u);
    const MailInfo& info = observer.seen[0].first;
    EXPECT_EQ(info.path, path);
    EXPECT_EQ(info.from, "\"Alice\" <alice@example.org>");
    EXPECT_EQ(info.to, "bob@example.org");
    EXPECT_EQ(info.subject, "first");
    EXPECT_NE(info.date, "N/A");
    EXPECT_EQ(info.size, message("first").size());
    EXPECT_EQ(info.digest, mail.getDigest());
    EXPECT_EQ(info.mark, 0);
    EXPECT_EQ(info.probability, 0.5);
    EXPECT_EQ(observer.seen[0].second, message("first"));
    EXPECT_EQ(observer.seen[0].first.id, 0);
    EXPECT_EQ(observer.seen[1].first.id, 1);
    EXPECT_EQ(storage.getCount(), 2u);

    // Clearing the observer stops listing again but keeps the records already added.
    storage.setObserver(nullptr);
    storage.store(mail);
    EXPECT_EQ(storage.getCount(), 2u);
    EXPECT_TRUE(reporter.empty());
}

// The reply is the empty-retrieval case from store's own comment: nothing may be written and the
// observer must not be called.
TEST_F(MailStorageImplTest, AnEmptyMessageIsNotStored) {
    RecordingObserver observer;
    storage.setObserver(&observer);
    const std::string emptyReply = "+OK\r\n.\r\n";
    storage.store(Mail(true, emptyReply.data(), static_cast<std::uint32_t>(emptyReply.size()), 200));
    EXPECT_TRUE(files.files.empty());
    EXPECT_TRUE(observer.seen.empty());
}

// Without a Date header the listed date is "N/A" while the other header fields still come through.
TEST_F(MailStorageImplTest, AMessageWithoutDateIsListedWithNotAvailable) {
    RecordingObserver observer;
    storage.setObserver(&observer);
    storage.store(mailOf("Subject: undated\r\n\r\nbody\r\n"));
    ASSERT_EQ(observer.seen.size(), 1u);
    EXPECT_EQ(observer.seen[0].first.date, "N/A");
    EXPECT_EQ(observer.seen[0].first.subject, "undated");
}

// Times 100 to 500 put "two" (500) and "four" (400) first, so keeping 2 deletes the three older
// files and lists those two, newest first, without any report.
TEST_F(MailStorageImplTest, LoadKeepsTheNewestAndDeletesTheRest) {
    const std::string p1 = putMessage("one", 100);
    const std::string p2 = putMessage("two", 500);
    const std::string p3 = putMessage("three", 300);
    const std::string p4 = putMessage("four", 400);
    const std::string p5 = putMessage("five", 200);

    storage.load(2);
    EXPECT_EQ(listedSubjects(), (std::vector<std::string>{"two", "four"}));
    EXPECT_EQ(files.files.size(), 2u);
    EXPECT_TRUE(files.exists(p2));
    EXPECT_TRUE(files.exists(p4));
    EXPECT_TRUE(reporter.empty());

    // Ids continue across loads; they are never reused within a run.
    EXPECT_EQ(storage.getMailInfos().front().id, 0);
    // The same two files are listed again as ids 2 and 3, since clear does not reset _nextId.
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(storage.getMailInfos().front().id, 2);
    EXPECT_EQ(storage.getCount(), 2u);
}

// The two files with equal times keep the finder's order; the one newer file must come first and
// nothing may be deleted.
TEST_F(MailStorageImplTest, LoadWithKeepAllDeletesNothingAndKeepsEqualTimesInFoundOrder) {
    putMessage("a", 7);
    putMessage("b", 7);
    putMessage("c", 9);
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(files.files.size(), 3u);
    ASSERT_EQ(storage.getCount(), 3u);
    EXPECT_EQ(storage.getMailInfos().front().subject, "c");
}

// A dot-prefixed temporary file in the training folder must not show up as a record.
TEST_F(MailStorageImplTest, LoadSkipsHiddenFiles) {
    putMessage("kept", 1);
    files.put(std::string(kTraining) + "/.yarrow-save-1-0-0.tmp", "half a message");
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(listedSubjects(), (std::vector<std::string>{"kept"}));
}

// The empty file lies between the two messages by time; it is skipped, left on disk, and causes
// neither a reporter call nor an assertion.
TEST_F(MailStorageImplTest, LoadSkipsEmptyFilesWithoutAnyReport) {
    putMessage("before", 3);
    const std::string empty = std::string(kTraining) + "/0000000000000000000000000000000000000000";
    files.put(empty, "");
    finder.times[empty] = 2;
    putMessage("after", 1);
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(listedSubjects(), (std::vector<std::string>{"before", "after"}));
    EXPECT_TRUE(files.exists(empty));
    EXPECT_TRUE(reporter.empty());
    EXPECT_TRUE(handler.reports.empty());
}

// Both bad files fail to read; bad2 is the oldest and so read last, which makes its text the
// single error shown.
TEST_F(MailStorageImplTest, LoadShowsTheLastFailureOnceAndListsTheRest) {
    putMessage("good", 3);
    const std::string bad1 = putMessage("bad1", 2);
    const std::string bad2 = putMessage("bad2", 1);
    files.failingPaths = {bad1, bad2};
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(listedSubjects(), (std::vector<std::string>{"good"}));
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0],
              "An error occurred when trying to open the file for reading.\nFilename: '" + bad2 + "'.");
}

// After one successful load, a failing folder scan makes both load and trim throw before any file
// is deleted.
TEST_F(MailStorageImplTest, AnUnreadableTrainingFolderFailsTheLoad) {
    putMessage("listed", 1);
    storage.load(MailStorage::kKeepAll);
    finder.folderFails = true;
    EXPECT_THROW(storage.load(MailStorage::kKeepAll), exceptions::FileFinderException);
    EXPECT_THROW(storage.trim(0), exceptions::FileFinderException);
    EXPECT_EQ(files.files.size(), 1u);
}

// Follows a mark through load, saveHistory, load and clearHistory: a mark reaches the history only
// when saved, a kNotTrained record leaves the saved entry alone, and clearing the history affects
// records only from the next load.
TEST_F(MailStorageImplTest, MarksReachTheHistoryOnlyThroughSaveHistory) {
    putMessage("marked", 2);
    putMessage("other", 1);
    storage.load(MailStorage::kKeepAll);
    // front() is "marked", the newer of the two files.
    storage.getMailInfo(storage.getMailInfos().front().id).mark = MailInfo::kTrainedAsSpam;
    EXPECT_EQ(storage.getMarkedCount(), 1u);

    storage.load(MailStorage::kKeepAll);  // without saveHistory: the mark is lost
    EXPECT_EQ(storage.getMarkedCount(), 0u);

    storage.getMailInfo(storage.getMailInfos().front().id).mark = MailInfo::kTrainedAsSpam;
    storage.saveHistory();
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(storage.getMailInfos().front().mark, MailInfo::kTrainedAsSpam);
    EXPECT_EQ(storage.getMailInfos().back().mark, MailInfo::kNotTrained);

    // A record with mark 0 leaves an existing entry alone.
    storage.getMailInfo(storage.getMailInfos().front().id).mark = MailInfo::kNotTrained;
    storage.saveHistory();
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(storage.getMailInfos().front().mark, MailInfo::kTrainedAsSpam);

    storage.clearHistory();
    EXPECT_FALSE(files.exists(kHistory));
    EXPECT_EQ(storage.getMailInfos().front().mark, MailInfo::kTrainedAsSpam);  // records keep theirs
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(storage.getMarkedCount(), 0u);
}

// The history bytes are written by hand so that reading and writing are checked against a fixed
// layout; one key appears twice and the later entry wins.
TEST_F(MailStorageImplTest, HistoryFileLayout) {
    const std::string low(20, '\x01');
    const std::string high(20, '\xf0');
    files.put(kHistory, std::string("\x14\0\0\0", 4) + high + std::string("\x02\0\0\0", 4) +
                            std::string("\x14\0\0\0", 4) + low + std::string("\xff\xff\xff\xff", 4) +
                            std::string("\x14\0\0\0", 4) + high + std::string("\x01\0\0\0", 4));
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(storage.getHistory().getMark(high), 1);  // a later entry overrides
    EXPECT_EQ(storage.getHistory().getMark(low), -1);

    storage.saveHistory();  // ascending unsigned byte order of the keys, no header, no count
    EXPECT_EQ(files.text(kHistory), std::string("\x14\0\0\0", 4) + low + std::string("\xff\xff\xff\xff", 4) +
                                        std::string("\x14\0\0\0", 4) + high + std::string("\x01\0\0\0", 4));
}

// Each case cuts two back-to-back entries at a different length and expects load to throw the
// reader's own exception with its text.
TEST_F(MailStorageImplTest, ACutHistoryFailsTheLoadWithTheReadersText) {
    const std::string entry =
        std::string("\x14\0\0\0", 4) + std::string(20, 'd') + std::string("\x02\0\0\0", 4);
    const struct {
        std::size_t length;
        const char* text;
    } cases[] = {
        {2, util::database::DatabaseReader::kPrimitiveText},   // inside the key's length
        {10, util::database::DatabaseReader::kStringText},     // inside the key
        {26, util::database::DatabaseReader::kPrimitiveText},  // inside the mark
        {entry.size() + 3, util::database::DatabaseReader::kPrimitiveText},
    };
    // The history file is replaced each round and reread by every load.
    for (const auto& c : cases) {
        files.put(kHistory, (entry + entry).substr(0, c.length));
        try {
            storage.load(MailStorage::kKeepAll);
            ADD_FAILURE() << c.length;
        } catch (const exceptions::DatabaseReaderException& e) {
            EXPECT_STREQ(e.what(), c.text) << c.length;
        }
    }
}

// Each call uses an id never handed out; the message is the failure text followed by the id, a
// negative one included, and the const overload is reached through std::as_const.
TEST_F(MailStorageImplTest, UnknownIdsAreReportedWithTheirNumber) {
    const struct {
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {[&] { storage.remove(17); }, "Could not remove a message, it is already gone. UID: 17"},
        {[&] { storage.getMailInfo(-3); }, "Could not get a message, it couldn't be found. UID: -3"},
        {[&] { std::as_const(storage).getMailInfo(5); },
         "Could not get a message, it couldn't be found. UID: 5"},
        {[&] { storage.getMessageData(8); },
         "Could not get the message data for an item as it couldn't be found. UID: 8"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.text;
        } catch (const exceptions::MailStorageException& e) {
            EXPECT_EQ(e.what(), c.text);
        }
    }
}

// Removing deletes file and record but keeps the saved mark for the digest, and removing the same
// id again throws.
TEST_F(MailStorageImplTest, RemoveDeletesFileAndRecordButKeepsTheHistory) {
    const std::string path = putMessage("gone", 1);
    putMessage("stays", 0);
    storage.load(MailStorage::kKeepAll);
    // front() is "gone", whose time 1 is newer than the other file's 0.
    MailInfo& info = storage.getMailInfo(storage.getMailInfos().front().id);
    info.mark = MailInfo::kTrainedAsGood;
    const std::string digest = info.digest;
    const std::int32_t id = info.id;
    EXPECT_EQ(storage.getMessageData(id), files.files[path]);
    storage.saveHistory();

    storage.remove(id);
    EXPECT_FALSE(files.exists(path));
    EXPECT_EQ(listedSubjects(), (std::vector<std::string>{"stays"}));
    EXPECT_EQ(storage.getHistory().getMark(digest), MailInfo::kTrainedAsGood);
    EXPECT_THROW(storage.remove(id), exceptions::MailStorageException);
}

// removeAll works from the front: the locked second file stops it after the first is gone, leaving
// "b" and "c" listed, and a retry without the failure empties both list and folder.
TEST_F(MailStorageImplTest, RemoveAllStopsAtAFailureKeepingWhatIsLeft) {
    putMessage("a", 3);
    const std::string locked = putMessage("b", 2);
    putMessage("c", 1);
    storage.load(MailStorage::kKeepAll);
    files.failingPaths = {locked};
    EXPECT_THROW(storage.removeAll(), exceptions::RemoveFileException);
    EXPECT_EQ(listedSubjects(), (std::vector<std::string>{"b", "c"}));

    files.failingPaths.clear();
    storage.removeAll();
    EXPECT_EQ(storage.getCount(), 0u);
    EXPECT_TRUE(files.files.empty());
}

// trim(3) with three files deletes nothing; trim(1) then tries "middle" and "oldest", "middle"
// fails and stays listed, "oldest" goes with its record, and the failure is not reported.
TEST_F(MailStorageImplTest, TrimDeletesTheOldestAndTheirRecords) {
    const std::string newest = putMessage("newest", 30);
    const std::string middle = putMessage("middle", 20);
    const std::string oldest = putMessage("oldest", 10);
    storage.load(MailStorage::kKeepAll);

    storage.trim(3);
    EXPECT_EQ(files.files.size(), 3u);

    files.failingPaths = {middle};
    storage.trim(1);
    EXPECT_TRUE(files.exists(newest));
    EXPECT_TRUE(files.exists(middle));
    EXPECT_FALSE(files.exists(oldest));
    EXPECT_EQ(listedSubjects(), (std::vector<std::string>{"newest", "middle"}));
    EXPECT_TRUE(reporter.empty());
}

// A fresh classifier gives exactly 0.5; with 2000 distinct tokens in the smaller class the factor
// is 0.5; once both classes know at least 4000 the raw score comes back unchanged and no assertion
// is raised.
TEST_F(MailStorageImplTest, SpamProbabilityIsPulledToOneHalfWhileTrainingIsThin) {
    const Mail mail = mailOf("cheap pills cheap pills now");
    EXPECT_EQ(storage.getSpamProbability(mail), 0.5);  // a fresh classifier

    trainWords("spam", "cheap", 2000);
    trainWords("good", "meeting", 2000);
    classifier.train("spam", std::string_view("cheap pills now"));
    const auto rawAt = [&] { return classifier.classify(mail.getDistribution()).at("spam"); };
    // The smaller class has 2000 distinct tokens: halfway.
    const std::uint32_t distinct = std::min(classifier.getInfo().getClasses()[0].distinctTokens,
                                            classifier.getInfo().getClasses()[1].distinctTokens);
    EXPECT_EQ(distinct, 2000u);
    EXPECT_DOUBLE_EQ(storage.getSpamProbability(mail), 0.5 * (rawAt() - 0.5) + 0.5);
    EXPECT_GT(storage.getSpamProbability(mail), 0.5);

    trainWords("good", "agenda", 2000);
    trainWords("spam", "viagra", 2000);
    EXPECT_DOUBLE_EQ(storage.getSpamProbability(mail), rawAt());
    EXPECT_TRUE(handler.reports.empty());
}

// Without the spam class the lookup fails and 0.5 is returned early, which also skips the
// class-count assertion, so exactly one report is recorded with its condition and message.
TEST_F(MailStorageImplTest, AClassifierWithoutSpamIsNeutralAndReported) {
    classifier.removeClass("spam");
    EXPECT_EQ(storage.getSpamProbability(mailOf("anything")), 0.5);
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_NE(handler.reports[0].find("spamIt != classification.end()"), std::string::npos);
    EXPECT_NE(handler.reports[0].find("The classifier is missing the spam class (_createMailInfo)."),
              std::string::npos);
}

// Both paths come straight from the folders given at construction, with one slash between folder
// and file name.
TEST_F(MailStorageImplTest, PathsFollowTheFolders) {
    EXPECT_EQ(storage.getFolder(), kTraining);
    EXPECT_EQ(storage.getHistoryPath(), kHistory);
}

}  // namespace
}  // namespace brindle::yarrowspam
