// The verdict without a window: the real store, configuration and classifier on an in-memory file system,
// with the classifier's probability fixed so that the comparison can be tested at its edges.

#include "app/IncomingMailVerdict.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/testing/FixedProbabilityStorage.h"
#include "classifier/ClassifierImpl.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/MemoryFileFinder.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingReporter.h"
#include "support/config/XMLConfigImpl.h"
#include "support/exceptions/Exceptions.h"

namespace {

using brindle::yarrowspam::Mail;
using util::config::XMLConfigImpl;

// Paths in the in-memory file system; the store writes each judged message into the training
// folder.
constexpr const char* kConfigPath = "/user/system/defaultuserconfig.cfg";
constexpr const char* kTrainingFolder = "/user/training";
constexpr const char* kCountKey = "NumberOfAutomaticallyClassifiedSpam";

// A POP3 retrieval reply with a status line, headers, a dot-stuffed line and the closing dot line.
// The stored file must lose the status line, the closing line and the extra dot.
const std::string kMessage = "+OK 40 octets\r\nSubject: hello\r\n\r\n..dotted line\r\nbody\r\n.\r\n";

// A minimal user configuration whose only value is the given spam count.
std::string configuration(std::int32_t spamCount) {
    return "<?xml version=\"1.0\"?>\n<UserConfig>\n  <NumberOfAutomaticallyClassifiedSpam>" +
           std::to_string(spamCount) + "</NumberOfAutomaticallyClassifiedSpam>\n</UserConfig>\n";
}

class IncomingMailVerdictTest : public ::testing::Test {
  protected:
    IncomingMailVerdictTest() {
        classifier.addClass("good");
        classifier.addClass("spam");
    }

    /// A verdict on the configuration's current file; each counted spam records whether the message was
    /// stored by then.
    IncomingMailVerdict verdict() {
        // Reloads so that a configuration file put after construction is the one the verdict takes
        // its starting count from.
        config.reload();
        return IncomingMailVerdict(storage, cutoff, config, [this] {
            storedWhenCounted.push_back(files.files.count(messagePath()) != 0);
        });
    }

    std::int32_t savedCount() {
        // A separate configuration object reads the file itself, so this is the count actually
        // saved, not the one held in memory.
        return XMLConfigImpl(kConfigPath, XMLConfigImpl::kSourceIsPath, files, files).getInt(kCountKey);
    }

    // The expected name comes from a Mail built from the same message, so it follows however Mail
    // forms names.
    static std::string messagePath() {
        const Mail mail(true, kMessage.data(), static_cast<std::uint32_t>(kMessage.size()),
                        Mail::kMaxWordLength);
        return std::string(kTrainingFolder) + "/" + mail.getFileName();
    }

    std::vector<std::string> trainingFiles() const {
        std::vector<std::string> names;
        for (const auto& [path, bytes] : files.files) {
            if (path.rfind(std::string(kTrainingFolder) + "/", 0) == 0) {
                names.push_back(path);
            }
        }
        return names;
    }

    testsupport::MemoryFileSystem files;
    /// The configuration file exists before the configuration object reads it.
    bool seeded = (files.put(kConfigPath, configuration(0)), true);
    testsupport::MemoryFileFinder finder{files};
    testsupport::RecordingReporter reporter;
    XMLConfigImpl config{kConfigPath, XMLConfigImpl::kSourceIsPath, files, files};
    brindle::classifier::ClassifierImpl classifier;
    FixedProbabilityStorage storage{files,    files,      files,           files,         finder,
                                    reporter, classifier, kTrainingFolder, "/user/system"};
    brindle::yarrowspam::SpamCutoffImpl cutoff{4};  // 0.8
    std::vector<bool> storedWhenCounted;
};

TEST_F(IncomingMailVerdictTest, ComparesTheProbabilityWithTheCutoffCountsSpamAndStoresEveryMessage) {
    struct Case {
        const char* name;
        double probability;
        std::int32_t answer;
        std::int32_t spamCount;
    };
    // Edges around a cutoff of 0.8: just above is spam, while exactly equal and NaN are good.
    const Case cases[] = {
        {"well above", 0.95, IncomingMailVerdict::kSpam, 1},
        {"just above", 0.8000001, IncomingMailVerdict::kSpam, 1},
        {"equal is good", 0.8, IncomingMailVerdict::kGood, 0},
        {"below", 0.1, IncomingMailVerdict::kGood, 0},
        {"not a number is good", std::numeric_limits<double>::quiet_NaN(), IncomingMailVerdict::kGood, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an emptied file system and a zero count, so no stored message or
        // count carries over.
        files.files.clear();
        files.put(kConfigPath, configuration(0));
        storedWhenCounted.clear();
        IncomingMailVerdict judged = verdict();
        storage.probability = c.probability;

        EXPECT_EQ(judged.judge(kMessage), c.answer);

        EXPECT_EQ(judged.spamCount(), c.spamCount);
        EXPECT_EQ(savedCount(), c.spamCount);
        // One false per counted spam: the listener ran while the message was not yet stored.
        EXPECT_EQ(storedWhenCounted, std::vector<bool>(c.spamCount, false)) << "counted before it is stored";
        // Every message is stored exactly once, spam or good.
        EXPECT_EQ(trainingFiles(), std::vector<std::string>{messagePath()});
        EXPECT_EQ(files.text(trainingFiles().at(0)), "Subject: hello\r\n\r\n.dotted line\r\nbody\r\n");
        EXPECT_TRUE(reporter.empty());
    }
}

TEST_F(IncomingMailVerdictTest, TheCountStartsFromTheConfigurationAndStopsAtItsLargestValue) {
    // Counts before and after one spam: 41 becomes 42, max-1 reaches max, and max stays max.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {41, 42},
        {std::numeric_limits<std::int32_t>::max() - 1, std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        files.put(kConfigPath, configuration(before));
        IncomingMailVerdict judged = verdict();
        EXPECT_EQ(judged.spamCount(), before);
        storage.probability = 1.0;
        EXPECT_EQ(judged.judge(kMessage), IncomingMailVerdict::kSpam);
        EXPECT_EQ(judged.spamCount(), after);
        EXPECT_EQ(savedCount(), after);
    }
}

TEST_F(IncomingMailVerdictTest, AFailingStoreRaisesAfterTheCountWasSaved) {
    IncomingMailVerdict judged = verdict();
    storage.probability = 1.0;
    // Only the message's file fails, so the store throws after the count was saved and announced.
    files.failingPaths.insert(messagePath());

    EXPECT_THROW(judged.judge(kMessage), exceptions::SaveFileException);

    EXPECT_EQ(judged.spamCount(), 1);
    EXPECT_EQ(savedCount(), 1);
    EXPECT_EQ(storedWhenCounted, std::vector<bool>{false});
    EXPECT_TRUE(trainingFiles().empty());
}

TEST_F(IncomingMailVerdictTest, AFailingSaveOfTheCountStoresNothing) {
    IncomingMailVerdict judged = verdict();
    storage.probability = 1.0;
    // The configuration's save throws, so judge leaves before reaching the listener or the store.
    files.failingPaths.insert(kConfigPath);

    EXPECT_THROW(judged.judge(kMessage), exceptions::SaveFileException);

    EXPECT_TRUE(storedWhenCounted.empty()) << "the listener is told only of a saved count";
    EXPECT_TRUE(trainingFiles().empty());
}

}  // namespace
