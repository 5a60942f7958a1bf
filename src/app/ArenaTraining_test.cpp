/*
 * Drives ArenaTraining against the real mail store over in-memory files. The fixture stores one
 * message and remembers its uid. One test walks through a table of train calls and checks the
 * mark, the counts and the class totals after each one. The other test checks recalculation and an
 * unknown uid.
 */
#include "app/ArenaTraining.h"

#include <gtest/gtest.h>

#include <string>

#include "spamfilter/Mail.h"
#include "spamfilter/MailStorageImpl.h"
#include "support/MemoryFileFinder.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingReporter.h"
#include "support/exceptions/Exceptions.h"

namespace {

using brindle::yarrowspam::Mail;
using brindle::yarrowspam::MailInfo;

/// One listed message in the real store over in-memory files, and a classifier with both classes.
class ArenaTrainingTest : public ::testing::Test {
  protected:
    ArenaTrainingTest() {
        classifier.addClass("good");
        classifier.addClass("spam");
        // An observer that does nothing is set before `store`, so storing the message has a
        // listener to report to.
        storage.setObserver(&listing);
        const std::string text = "From: a@example.org\r\nSubject: offer\r\n\r\ncheap pills buy now\r\n";
        storage.store(Mail(false, io::filesystem::Bytes(text.begin(), text.end()), Mail::kMaxWordLength));
        // Only one message is stored, so the first record is that message.
        uid = storage.getMailInfos().front().id;
    }

    // The named class's total token count, or 0 when no class has that name. A value above 0 shows
    // that the class holds the message's tokens.
    std::uint32_t total(const std::string& name) const {
        for (const brindle::classifier::ClassInfo& info : classifier.getInfo().getClasses()) {
            if (info.name == name) {
                return info.totalCount;
            }
        }
        return 0;
    }

    struct Listing : brindle::yarrowspam::IncomingMailObserver {
        void onIncomingMail(const MailInfo&, const io::filesystem::Bytes&) override {}
    } listing;
    testsupport::MemoryFileSystem files;
    testsupport::MemoryFileFinder finder{files};
    testsupport::RecordingReporter reporter;
    brindle::classifier::ClassifierImpl classifier;
    brindle::yarrowspam::MailStorageImpl storage{files,    files,      files,       files,    finder,
                                                 reporter, classifier, "/training", "/system"};
    std::int32_t uid = 0;
};

TEST_F(ArenaTrainingTest, MarksTrainsUntrainsAndCountsEachChangeOnce) {
    ArenaTraining training(storage, classifier, 10, 20);
    struct Step {
        bool asSpam;
        bool changed;
        std::int32_t mark;
        std::int32_t good;
        std::int32_t spam;
        bool spamHoldsIt;
        bool goodHoldsIt;
    };
    // Each row is one call followed by what must hold after it. Starting from 10 and 20, a move to
    // spam gives 10 and 21, and a move back to good gives 11 and 20. A repeat of the same mark
    // must change nothing.
    const Step steps[] = {
        {true, true, MailInfo::kTrainedAsSpam, 10, 21, true, false},   // untrained -> spam
        {true, false, MailInfo::kTrainedAsSpam, 10, 21, true, false},  // spam again: nothing
        {false, true, MailInfo::kTrainedAsGood, 11, 20, false, true},  // re-marked: spam untrained once
        {false, false, MailInfo::kTrainedAsGood, 11, 20, false, true},
        {true, true, MailInfo::kTrainedAsSpam, 10, 21, true, false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(training.train(uid, step.asSpam), step.changed);
        EXPECT_EQ(storage.getMailInfo(uid).mark, step.mark);
        EXPECT_EQ(training.trainedOnGood(), step.good);
        EXPECT_EQ(training.trainedOnSpam(), step.spam);
        EXPECT_EQ(total("spam") > 0, step.spamHoldsIt);
        EXPECT_EQ(total("good") > 0, step.goodHoldsIt);
    }
    // At least one row made a real change, so the flag must be set.
    EXPECT_TRUE(training.changed());
}

TEST_F(ArenaTrainingTest, NothingTrainedIsNoChangeAndRecalculatingSetsTheStoresProbability) {
    ArenaTraining training(storage, classifier, 0, 0);
    // A stale value is planted so the test can show that recalculate overwrites it.
    storage.getMailInfo(uid).probability = 0.99;
    EXPECT_DOUBLE_EQ(training.recalculate(uid).probability, 0.5);  // an untrained filter says 0.5
    EXPECT_FALSE(training.changed());
    // The uid is unknown, so the store throws before anything is trained, and the flag stays
    // false.
    EXPECT_THROW(training.train(uid + 100, true), exceptions::MailStorageException);
    EXPECT_FALSE(training.changed());
}

}  // namespace
