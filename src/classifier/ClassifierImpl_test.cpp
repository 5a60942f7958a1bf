/*
 * Tests ClassifierImpl through a fixture that starts each test with the classes good and spam. The
 * fixture's factory hands out callbacks that record every report in one shared list, so a test can
 * check that internal checks stayed silent or fired with given texts and numbers. Cases cover the
 * probability formula on hand-built counts, misuse texts, untraining below zero, clone and swap,
 * and the exact byte layout of saved data. Further cases cover round trips both in place and from
 * a file, rejected and oddly shaped data, and the rollback of training when allocation fails. The
 * last case checks the text the standard-output callback writes.
 */
#include "classifier/ClassifierImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "classifier/DefaultCallback.h"
#include "classifier/FailureText.h"
#include "classifier/testing/FailingAllocation.h"
#include "support/exceptions/Exceptions.h"
#include "support/io/MemoryReadFile.h"

namespace brindle::classifier {
namespace {

using io::filesystem::Bytes;

// One assertionFailed call, as it was received.
struct Report {
    std::string expression, description, file;
    std::uint32_t line;
};

// Collects the classifier's reports; clones share the list.
class RecordingCallback : public Callback {
  public:
    explicit RecordingCallback(std::shared_ptr<std::vector<Report>> reports) : _reports(std::move(reports)) {}
    void assertionFailed(const std::string& expression, const std::string& description,
                         const std::string& file, std::uint32_t line) override {
        _reports->push_back({expression, description, file, line});
    }
    // The clone shares the list, so reports from a cloned classifier land beside the original's.
    std::unique_ptr<Callback> clone() const override { return std::make_unique<RecordingCallback>(_reports); }

  private:
    std::shared_ptr<std::vector<Report>> _reports;
};

class RecordingFactory : public CallbackFactory {
  public:
    // Every callback made shares the factory's list, so the fixture's classifier and any other
    // built with &factory report into it.
    std::unique_ptr<Callback> createCallback() override {
        return std::make_unique<RecordingCallback>(reports);
    }
    std::shared_ptr<std::vector<Report>> reports = std::make_shared<std::vector<Report>>();
};

class ClassifierTest : public ::testing::Test {
  protected:
    // Because the map orders by name, getClasses()[0] is good and getClasses()[1] is spam in every
    // test.
    ClassifierTest() : classifier(&factory) {
        classifier.addClass("good");
        classifier.addClass("spam");
    }
    const std::vector<Report>& reports() const { return *factory.reports; }

    // Builds a distribution straight from counts with the classifier's 30-byte limit, bypassing
    // the parser.
    static TokenDistributionImpl distribution(
        std::initializer_list<std::pair<const char*, std::uint32_t>> counts) {
        TokenDistributionImpl d(30);
        for (const auto& [token, count] : counts) {
            d.add(token, count);
        }
        return d;
    }

    Bytes trainingData() const {
        Bytes out;
        classifier.getTrainingData(out);
        return out;
    }

    /// fromFile: the data read in pieces, as `yarrow` reads a training file, instead of in place.
    std::string setFailure(const Bytes& data, bool fromFile = false) {
        // On a ClassifierException it also checks that both fixture classes are gone, since a
        // failed load leaves none. A load that does not throw returns "accepted".
        try {
            if (fromFile) {
                io::filesystem::MemoryReadFile file{Bytes(data)};
                classifier.setTrainingData(file);
            } else {
                classifier.setTrainingData(data);
            }
        } catch (const exceptions::ClassifierException& e) {
            EXPECT_FALSE(classifier.classExists("good"));
            EXPECT_FALSE(classifier.classExists("spam"));
            return e.what();
        }
        return "accepted";
    }

    RecordingFactory factory;
    ClassifierImpl classifier;
};

template <typename Call>
std::string failureText(Call call) {
    // Fixes the expected exception type to ClassifierException for the shared helper.
    return classifier::testing::failureText<exceptions::ClassifierException>(call);
}

TEST_F(ClassifierTest, WorkedExample) {
    // good: T = 100, V = 50; spam: T = 100, V = 50.
    TokenDistributionImpl good = distribution({{"hello", 5}, {"meeting", 3}});
    TokenDistributionImpl spam = distribution({{"hello", 2}, {"viagra", 10}});
    // Each class totals 100: good is 5 + 3 + 44·2 + 4·1 and spam is 2 + 10 + 40·2 + 8·1. Good has
    // 2 + 48 distinct tokens.
    for (int i = 0; i < 48; ++i) {
        const std::string filler = "g" + std::to_string(i);
        good.add(filler, i < 44 ? 2 : 1);
        spam.add("s" + std::to_string(i), i < 40 ? 2 : 1);
    }
    ASSERT_EQ(good.getTotalCount(), 100u);
    ASSERT_EQ(spam.getTotalCount(), 100u);
    ASSERT_EQ(good.getDistinctCount(), 50u);
    classifier.train("good", good);
    classifier.train("spam", spam);

    // viagra is known only to spam, hello to both and unseen to neither. Spam takes almost all the
    // probability, and no check fires.
    const Classification result =
        classifier.classify(distribution({{"viagra", 1}, {"hello", 1}, {"unseen", 3}}));
    EXPECT_NEAR(result.at("good"), 5.8196e-6, 0.00005e-6);
    EXPECT_NEAR(result.at("spam"), 0.99999418, 0.000000005);
    EXPECT_TRUE(reports().empty());
}

TEST_F(ClassifierTest, WithoutTrainingOrKnownTokensEveryClassGetsOneNth) {
    // With three untrained classes the total is 0, so every weight is 1 and each class gets 1/3,
    // even for empty text.
    classifier.addClass("third");
    for (const double p :
         {classifier.classify("hello world").at("good"), classifier.classify("").at("third")}) {
        EXPECT_DOUBLE_EQ(p, 1.0 / 3);
    }
    // After one token of training, words unknown to every class still split evenly.
    classifier.train("good", "hello");
    const Classification unknown = classifier.classify("other words");
    EXPECT_DOUBLE_EQ(unknown.at("good"), 1.0 / 3);
    EXPECT_DOUBLE_EQ(unknown.at("spam"), 1.0 / 3);
}

TEST_F(ClassifierTest, UntrainedClassUsesTheFloorProbability) {
    // Removing and re-adding spam leaves it as an empty class.
    classifier.removeClass("spam");
    classifier.addClass("spam");
    classifier.train("good", "a a a a b");  // T = 5, V = 2
    const Classification result = classifier.classify("a");
    // S_good = log10(0.0401 / 5.0002), S_spam = log10(0.0001) = -4; r = S_spam - 1; L = 9 log10(1/5).
    const double sGood = std::log10(0.0401 / 5.0002), sSpam = -4;
    // Here L ≈ −6.29 and r = −5, so f ≈ 1.258. Spam's −4 becomes about −5.03, and good's ≈ −2.10
    // becomes about −2.64, so good takes nearly all the probability.
    const double L = 9 * std::log10(1.0 / 5), f = L / (sSpam - 1);
    const double wGood = std::pow(10, sGood * f), wSpam = std::pow(10, sSpam * f);
    EXPECT_NEAR(result.at("good"), wGood / (wGood + wSpam), 1e-12);
    EXPECT_NEAR(result.at("spam"), wSpam / (wGood + wSpam), 1e-12);
}

TEST_F(ClassifierTest, ClassNameMisuseThrowsAndChangesNothing) {
    EXPECT_EQ(failureText([&] { classifier.addClass(""); }), "Trying to add a class with an empty name.");
    EXPECT_EQ(
        failureText([&] { classifier.addClass("good"); }),
        "Trying to add an already existing class with the name 'good'. Use classExists to find out if a "
        "class already is added.");
    EXPECT_EQ(failureText([&] { classifier.removeClass("ham"); }),
              "Trying to remove a nonexisting class with the name 'ham'.");
    EXPECT_EQ(failureText([&] { classifier.train("", "x"); }),
              "When training the classifier the class name must at least have one character.");
    EXPECT_EQ(failureText([&] { classifier.untrain("", "x"); }),
              "When untraining the classifier the class name must at least have one character.");
    EXPECT_EQ(failureText([&] { classifier.train("ham", "x"); }),
              "Trying to train on a class that doesn't exist. Class name 'ham'.");
    EXPECT_EQ(failureText([&] { classifier.untrain("ham", "x"); }),
              "Trying to untrain on a class that doesn't exist. Class name 'ham'.");
    EXPECT_NO_THROW(classifier.train("ham", "   "));  // nothing to train: the class is not looked up
    classifier.removeClass("good");
    classifier.removeClass("spam");
    // With no classes left, classify throws.
    EXPECT_EQ(failureText([&] { classifier.classify("x"); }),
              "Trying to classify a text before any classes have been added!");
}

TEST_F(ClassifierTest, UntrainingMoreThanTrainedStopsAtZero) {
    // buy twice and now once are trained and compacted, then more than that is untrained,
    // including a never-trained word. Counts stop at 0, and zero-count tokens no longer count as
    // distinct.
    classifier.train("spam", "buy buy now");
    classifier.compact();
    classifier.untrain("spam", "buy buy buy now later");
    const ClassInfo spam = classifier.getInfo().getClasses()[1];
    EXPECT_EQ(spam.name, "spam");
    EXPECT_EQ(spam.distinctTokens, 0u);
    EXPECT_EQ(spam.totalCount, 0u);
}

TEST_F(ClassifierTest, CloneIsIndependentAndSwapExchanges) {
    classifier.train("spam", "offer");
    std::unique_ptr<Classifier> copy = classifier.clone();
    // "offer more" adds 2 to the copy's 1, and the original stays at 1.
    copy->train("spam", "offer more");
    EXPECT_EQ(classifier.getInfo().getClasses()[1].totalCount, 1u);
    EXPECT_EQ(copy->getInfo().getClasses()[1].totalCount, 3u);

    // After the swap this classifier holds other's empty map, and other holds the trained classes.
    ClassifierImpl other(&factory);
    classifier.swap(other);
    EXPECT_FALSE(classifier.classExists("spam"));
    EXPECT_EQ(other.getInfo().getClasses()[1].totalCount, 1u);
}

TEST_F(ClassifierTest, TwoEmptyClassesSerialiseTo280Bytes) {
    // 8 header bytes, then for each class 4 + 4 for the name, 4 for the lane count and 31 empty
    // 4-byte lanes: 8 + 2·136 = 280.
    const Bytes data = trainingData();
    ASSERT_EQ(data.size(), 280u);
    // Version 3 and class count 2, low byte first.
    Bytes expected{3, 0, 0, 0, 2, 0, 0, 0};
    for (const char* name : {"good", "spam"}) {
        expected.insert(expected.end(), {4, 0, 0, 0});
        expected.insert(expected.end(), name, name + 4);
        expected.insert(expected.end(), {31, 0, 0, 0});
        expected.insert(expected.end(), 31 * 4, 0);
    }
    EXPECT_EQ(data, expected);

    // "hi" lands in lane 2, whose size 6 covers the 2 token bytes and a 4-byte count of 1, so the
    // data grows by 6.
    classifier.train("good", "hi");
    const Bytes trained = trainingData();
    ASSERT_EQ(trained.size(), 286u);
    const std::size_t lane2 = 8 + 8 + 4 + 2 * 4;  // header, name, lane count, lanes 0 and 1
    EXPECT_EQ(Bytes(trained.begin() + lane2, trained.begin() + lane2 + 10),
              (Bytes{6, 0, 0, 0, 'h', 'i', 1, 0, 0, 0}));
}

TEST_F(ClassifierTest, WriteReadWriteIsIdenticalAndClassifiesTheSame) {
    classifier.train("good", "meeting at noon, see the agenda");
    classifier.train("spam", "cheap pills cheap offer now");
    // A 40-byte token beyond the limit and bytes that are not valid UTF-8 go through the round
    // trip too.
    classifier.train("spam", std::string(40, 'z') + " \xFF\x80 offer");
    classifier.untrain("good", "noon");
    const Bytes first = trainingData();
    const Classification before = classifier.classify("cheap meeting offer");

    ClassifierImpl restored(&factory);
    restored.setTrainingData(first);
    Bytes second;
    restored.getTrainingData(second);
    // Saving what was loaded gives the same bytes, and classification is equal entry for entry.
    EXPECT_EQ(second, first);
    EXPECT_EQ(restored.classify("cheap meeting offer"), before);

    // Read in pieces straight into the lanes, as `yarrow` reads a training file: the same classifier.
    ClassifierImpl fromFile(&factory);
    io::filesystem::MemoryReadFile file{Bytes(first)};
    fromFile.setTrainingData(file);
    Bytes third;
    fromFile.getTrainingData(third);
    EXPECT_EQ(third, first);
    EXPECT_EQ(fromFile.classify("cheap meeting offer"), before);
    EXPECT_TRUE(reports().empty());
}

TEST_F(ClassifierTest, BadTrainingDataIsRejectedWithItsText) {
    const std::string corrupt = "The data that the Classifier is being set with seems to be corrupt. ";
    Bytes good = trainingData();
    Bytes version2 = good;
    version2[0] = 2;
    Bytes version4 = good;
    version4[0] = 4;
    // Version 3, one class, then a name length whose four bytes read as −1.
    Bytes nameLengthMinus1{3, 0, 0, 0, 1, 0, 0, 0, '\xFF', '\xFF', '\xFF', '\xFF', 'g'};
    Bytes badLanes = good;
    // Offset 16 is good's lane count: after the 8-byte header, the 4-byte name length and the 4
    // name bytes.
    badLanes[16] = 30;  // good's lane count

    struct Case {
        const char* name;
        Bytes data;
        std::string text;
    };
    const Case cases[] = {
        {"empty", Bytes{}, "Trying to set the training data with an empty string."},
        {"cut after the version", Bytes{3, 0, 0, 0},
         corrupt + "The database is corrupt, the size of a member exceeds the database size. Method "
                   "getNextPrimitive."},
        {"version 2", version2,
         "Trying to set the training data with a version (2) that is older than the classifiers internal "
         "version "
         "(3). No conversion has been implemented yet. Aborting."},
        {"version 4", version4,
         "Trying to set the training data with a version (4) that is newer than the classifiers internal "
         "version "
         "(3). Aborting."},
        {"name length -1", nameLengthMinus1,
         corrupt + "The database is corrupt, the size of a member exceeds the database size. Method "
                   "getNextString."},
        {"cut inside a lane", Bytes(good.begin(), good.end() - 3),
         corrupt + "The database is corrupt, the size of a member exceeds the database size. Method "
                   "getNextPrimitive."},
        {"30 lanes", badLanes,
         corrupt +
             "The database is corrupt, it holds 30 token lanes where 31 were expected. Method readFrom."},
    };
    // Each case runs in place and from a file. A failed load leaves no class, so the classes are
    // re-added before every run, which lets setFailure check that they are gone again.
    for (const Case& c : cases) {
        for (const bool fromFile : {false, true}) {
            for (const char* name : {"good", "spam"}) {
                if (!classifier.classExists(name)) {
                    classifier.addClass(name);
                }
            }
            EXPECT_EQ(setFailure(c.data, fromFile), c.text) << c.name << (fromFile ? ", from a file" : "");
        }
    }
}

TEST_F(ClassifierTest, ZeroClassesLoadAndOddCountsAreReported) {
    // A class count of 0 is valid and reports nothing.
    classifier.setTrainingData(Bytes{3, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(classifier.getInfo().getClasses().empty());
    EXPECT_TRUE(reports().empty());

    // A count of −1 is reported and no class is read; the trailing byte 9 is then reported as
    // leftover data. Neither report throws.
    classifier.setTrainingData(Bytes{3, 0, 0, 0, '\xFF', '\xFF', '\xFF', '\xFF', 9});
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].expression, "ClassifierImpl failure");
    EXPECT_EQ(reports()[0].description,
              "There should be zero or more classes to read from the training data.");
    EXPECT_EQ(reports()[0].file, "ClassifierImpl");
    EXPECT_EQ(reports()[0].line, 200u);
    EXPECT_EQ(reports()[1].description, "There should exist no more training data at this point.");
    EXPECT_EQ(reports()[1].line, 209u);

    // The previous load left no classes, so good can be added again.
    classifier.addClass("good");
    classifier.train("good", "kept");
    Bytes trailing = trainingData();
    trailing.push_back(0);
    classifier.setTrainingData(trailing);
    EXPECT_EQ(classifier.getInfo().getClasses()[0].totalCount, 1u);  // read so far stays loaded
    EXPECT_EQ(reports().size(), 3u);
}

TEST_F(ClassifierTest, TrainingRollsBackWhenMemoryRunsOut) {
    // spam gets compacted tokens and then a recent one, so the failing training meets both kinds.
    classifier.train("spam", "settled words stay here");
    classifier.compact();
    classifier.train("spam", "one recent");
    const Bytes before = trainingData();
    const ClassifierInfo info = classifier.getInfo();
    const TokenDistributionImpl message = [] {
        TokenDistributionImpl d(30);
        // 11 words, two of them already in spam; once training goes through, the total count rises
        // by 11.
        NgramMessageParserImpl(" ", 1, 30)
            .parse("settled new tokens here and a very long token of thirty", d);
        return d;
    }();

    bool succeeded = false;
    // The budget grows by one each round, so the failure moves one allocation further each time.
    // Each failure must leave the saved bytes and the distinct count as before.
    for (long budget = 0; !succeeded; ++budget) {
        testing::failAllocationAfter(budget);
        try {
            classifier.train("spam", message);
            succeeded = true;
        } catch (const std::bad_alloc&) {
            // Failing allocation is turned off before the checks, which allocate themselves.
            testing::failAllocationAfter(-1);
            EXPECT_EQ(trainingData(), before) << "after failing at allocation " << budget;
            EXPECT_EQ(classifier.getInfo().getClasses()[1].distinctTokens,
                      info.getClasses()[1].distinctTokens);
        }
        testing::failAllocationAfter(-1);
        // Bounds the loop in case training never gets through.
        ASSERT_LT(budget, 1000);
    }
    EXPECT_EQ(classifier.getInfo().getClasses()[1].totalCount, info.getClasses()[1].totalCount + 11);
}

TEST(DefaultCallback, WritesTheReportLineByLine) {
    std::ostringstream out;
    // The default callback writes each field on its own labelled line, between fixed opening and
    // closing paragraphs.
    DefaultCallback(out).assertionFailed("ClassifierImpl failure", "r is nan.", "ClassifierImpl", 391);
    EXPECT_EQ(out.str(),
              "An assertion occurred in the Classifier API.\n"
              "This could be serious and you should contact the developer with this information.\n"
              "Expression: ClassifierImpl failure\n"
              "Description: r is nan.\n"
              "File: ClassifierImpl\n"
              "Line: 391\n\n"
              "Please contact support@yarrowspamfilter.org with this information.\n"
              "Thank you for helping us improve our software.\n");
}

}  // namespace
}  // namespace brindle::classifier
