// The store over real files and the public SpamAssassin corpus: every message goes through the POP3
// form of Mail, the MIME reader and the training folder without a failure of the wrong kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "spamfilter/MailStorageImpl.h"
#include "support/Corpus.h"
#include "support/MemoryFileFinder.h"
#include "support/MemoryFileSystem.h"
#include "support/Pop3Form.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace brindle::yarrowspam {
namespace {

// Counts the observer's notifications and checks that each listed record's probability lies
// between 0 and 1.
class CountingObserver : public IncomingMailObserver {
  public:
    void onIncomingMail(const MailInfo& info, const io::filesystem::Bytes&) override {
        EXPECT_GE(info.probability, 0.0);
        EXPECT_LE(info.probability, 1.0);
        ++count;
    }
    int count = 0;
};

class MailStorageFilesTest : public ::testing::Test {
  protected:
    MailStorageFilesTest() {
        // The subfolders are created in the temporary folder before any call on the store.
        std::filesystem::create_directory(folder.path() / "training");
        std::filesystem::create_directory(folder.path() / "system");
        classifier.addClass("good");
        classifier.addClass("spam");
    }

    testsupport::TempFolder folder;
    io::filesystem::LoadFileImpl loader;
    io::filesystem::SaveFileImpl saver;
    io::filesystem::ExistsFileImpl exists;
    io::filesystem::RemoveFileImpl remover;
    windows::file::FileFinderImpl finder;
    testsupport::RecordingReporter reporter;
    classifier::ClassifierImpl classifier;
    MailStorageImpl storage{loader,
                            saver,
                            exists,
                            remover,
                            finder,
                            reporter,
                            classifier,
                            folder.file("training"),
                            folder.file("system")};
};

TEST_F(MailStorageFilesTest, StoredMessagesAreListedFromTheirFiles) {
    // Stored in file form (pop3Form false), so each file name is the hexadecimal digest of the
    // bytes as given.
    for (const std::string subject : {"one", "two", "three"}) {
        const std::string text = "Subject: " + subject + "\r\n\r\nbody " + subject + "\r\n";
        storage.store(Mail(false, io::filesystem::Bytes(text.begin(), text.end()), Mail::kMaxWordLength));
    }
    // A hidden temporary file in the training folder: load must neither list it nor report it, and
    // trim leaves it in place.
    std::ofstream(folder.file("training/.yarrow-save-1-0-0.tmp")) << "Subject: half";
    storage.load(MailStorage::kKeepAll);
    std::set<std::string> subjects;
    for (const MailInfo& info : storage.getMailInfos()) {
        subjects.insert(info.subject);
        // Reading the file back and building a Mail from its bytes gives the same name, because
        // the name depends on the plain bytes only.
        EXPECT_EQ(info.path,
                  folder.file("training/") + Mail(false, loader.load(info.path), 200).getFileName());
    }
    EXPECT_EQ(subjects, (std::set<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(reporter.empty());

    storage.getMailInfo(storage.getMailInfos().front().id).mark = MailInfo::kTrainedAsGood;
    storage.saveHistory();
    // With one record marked, the history file is expected to be 28 bytes long.
    EXPECT_EQ(std::filesystem::file_size(folder.file("system/traininghist.csf")), 28u);

    // trim keeps the newest file and shrinks the list to match, leaving two folder entries.
    storage.trim(1);
    EXPECT_EQ(storage.getCount(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "training"),
                            std::filesystem::directory_iterator()),
              2);  // the newest message and the hidden file
}

TEST_F(MailStorageFilesTest, AMissingTrainingFolderIsAnError) {
    std::filesystem::remove(folder.path() / "training");
    // A missing training folder is raised as FileFinderException rather than skipped as one failed
    // file.
    EXPECT_THROW(storage.load(MailStorage::kKeepAll), exceptions::FileFinderException);
}

// In memory: syncing six thousand files to disk would only measure the disk.
TEST(MailStorageCorpusTest, TheWholeCorpusPassesThroughMailTheReaderAndTheStore) {
    // One in-memory file system serves as loader, saver, existence check and remover, with a
    // finder over the same files.
    testsupport::MemoryFileSystem files;
    testsupport::MemoryFileFinder finder(files);
    testsupport::RecordingReporter reporter;
    classifier::ClassifierImpl classifier;
    classifier.addClass("good");
    classifier.addClass("spam");
    MailStorageImpl storage{files, files, files, files, finder, reporter, classifier, "/training", "/system"};

    std::vector<std::string> paths;
    for (const char* group : {"easy-ham-1", "easy-ham-2", "hard-ham-1", "spam-1", "spam-2"}) {
        const std::vector<std::string> messages = testsupport::Corpus::messages(group);
        paths.insert(paths.end(), messages.begin(), messages.end());
    }
    // Fails early when the corpus is absent, instead of passing on no messages.
    ASSERT_GT(paths.size(), 5000u);

    // Some training, so that probabilities are not all one half: from the messages' tokens, and for a
    // twin from the same messages as distributions. Both give the same training data.
    classifier::ClassifierImpl twin;
    twin.addClass("good");
    twin.addClass("spam");
    // Every seventh message is trained, into "spam" when its path contains "spam". Training the
    // classifier from tokens and the twin from distributions must give byte-for-byte equal
    // training data.
    for (std::size_t i = 0; i < paths.size(); i += 7) {
        const std::string raw = testsupport::Corpus::read(paths[i]);
        const Mail mail(false, io::filesystem::Bytes(raw.begin(), raw.end()), 200);
        const std::string className = paths[i].find("spam") != std::string::npos ? "spam" : "good";
        classifier.train(className, mail.getTokens());
        twin.train(className, mail.getDistribution());
    }
    io::filesystem::Bytes trained, twinTrained;
    classifier.getTrainingData(trained);
    twin.getTrainingData(twinTrained);
    EXPECT_TRUE(trained == twinTrained);

    CountingObserver observer;
    // With the observer set, every store lists the message and notifies; the count must equal the
    // number of paths, so no message is left out as empty.
    storage.setObserver(&observer);
    std::set<std::string> names;
    std::vector<std::string> failures;
    for (const std::string& path : paths) {
        const std::string message = testsupport::Pop3Form::plain(testsupport::Corpus::read(path));
        const std::string reply = testsupport::Pop3Form::reply(message);
        // Built from the reply in POP3 form, the Mail must recover the plain message exactly:
        // status line, terminator and dot-stuffing undone.
        const Mail mail(true, reply.data(), static_cast<std::uint32_t>(reply.size()), Mail::kMaxWordLength);
        ASSERT_EQ(std::string(mail.getBytes().begin(), mail.getBytes().end()), message) << path;
        // The verdict scores the tokens as they are; as a distribution they score the same, bit for bit.
        ASSERT_EQ(classifier.classify(mail.getTokens()), classifier.classify(mail.getDistribution())) << path;
        // Only the program's own exceptions are collected as failures; any other kind escapes and
        // fails the test.
        try {
            storage.store(mail);
        } catch (const exceptions::Exception& e) {
            failures.push_back(path + ": " + e.what());
        }
        // Messages with equal digests share one file name, so the set counts files, not paths.
        names.insert(mail.getFileName());
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
    EXPECT_EQ(observer.count, static_cast<int>(paths.size()));
    storage.setObserver(nullptr);

    // After the observer is removed, load rebuilds the list from the files alone; one record per
    // distinct name.
    storage.load(MailStorage::kKeepAll);
    EXPECT_EQ(storage.getCount(), names.size());
    EXPECT_TRUE(reporter.empty()) << (reporter.errors.empty() ? "" : reporter.errors.front());

    // With the list trimmed to the newest 100 files, the count drops to 100.
    storage.trim(100);
    EXPECT_EQ(storage.getCount(), 100u);
}

}  // namespace
}  // namespace brindle::yarrowspam
