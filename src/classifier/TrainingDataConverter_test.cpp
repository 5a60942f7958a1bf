/*
 * Tests the converter against old files built in memory by OldFile, which writes the fields in the
 * order the converter reads them. Each rejection's full text, prefix included, is compared through
 * failureText.
 */
#include "classifier/TrainingDataConverter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "classifier/FailureText.h"
#include "support/database/DatabaseWriter.h"
#include "support/exceptions/Exceptions.h"

namespace brindle::yarrowspam {
namespace {

using io::filesystem::Bytes;

struct OldFile {
    std::string verifier = TrainingDataConverter::kVerifier;
    std::int32_t version = 1;
    std::uint32_t messages = 0;
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::uint32_t>> tokens;

    // Tokens follow the keys with no count of their own: the converter reads them until the data
    // ends.
    Bytes bytes() const {
        Bytes out;
        util::database::DatabaseWriter writer(out);
        writer.putString(verifier);
        writer.putPrimitive(version);
        writer.putPrimitive(messages);
        writer.putPrimitive(static_cast<std::uint32_t>(keys.size()));
        for (const std::string& key : keys) {
            writer.putString(key);
        }
        for (const auto& [token, count] : tokens) {
            writer.putString(token);
            writer.putPrimitive(count);
        }
        return out;
    }
};

// The two prefixes that wrap puts before every reason, one per entry point.
const std::string kInfoPrefix =
    "An exception occured while trying to get info about the old training data. It seems like the data is "
    "corrupted. Reason:\n";
const std::string kConvertPrefix =
    "An exception occured while trying to convert the old training data. It seems like the data is "
    "corrupted. "
    "Reason:\n";

template <typename Call>
std::string failureText(Call call) {
    return classifier::testing::failureText<exceptions::TrainingDataConverterException>(call);
}

TEST(TrainingDataConverter, ReadsTheTrainedMessageCounts) {
    OldFile good, spam;
    good.messages = 120;
    good.keys = {"key one", "key two"};
    // The token after the header must not change the message counts, and the keys must be skipped.
    good.tokens = {{"hello ", 3}};
    spam.messages = 45;
    const OldTrainingInfo info = TrainingDataConverter().getOldTrainingInfo(good.bytes(), spam.bytes());
    EXPECT_EQ(info.good, 120u);
    EXPECT_EQ(info.spam, 45u);
}

TEST(TrainingDataConverter, BadHeadersAreRejected) {
    auto with = [](auto change) {
        OldFile file;
        change(file);
        return file.bytes();
    };
    struct Case {
        const char* name;
        Bytes good;
        std::string reason;
    };
    // Each case changes one header field. 0xFFFFFFFF is read unsigned as 4294967295 and fails the
    // message bound. The last case is too short to hold a field, so the reader's own text appears
    // after the prefix.
    const Case cases[] = {
        {"verifier off by one byte", with([](OldFile& f) { f.verifier.back() = ';'; }),
         "The version verifier is not correct."},
        {"version 2", with([](OldFile& f) { f.version = 2; }),
         "The version is not correct, expected 1 but got 2."},
        {"too many messages", with([](OldFile& f) { f.messages = 10000001; }),
         "Has the old training data really been trained on 10000001?"},
        {"negative message count", with([](OldFile& f) { f.messages = 0xFFFFFFFFu; }),
         "Has the old training data really been trained on 4294967295?"},
        {"cut in the header", Bytes{5, 0, 0},
         "The database is corrupt, the size of a member exceeds the database size. Method getNextPrimitive."},
    };
    // With no keys and no tokens, the key count is the last four bytes. Changing their first and
    // third byte gives 0x00990081, which is 10027137 and above kMaxMessages.
    Bytes tooManyKeys = OldFile().bytes();
    tooManyKeys[tooManyKeys.size() - 4] = '\x81';
    tooManyKeys[tooManyKeys.size() - 2] = '\x99';  // 0x00990081 keys
    const TrainingDataConverter converter;
    // Each bad header is tried as the good file of getOldTrainingInfo and as the spam file of
    // convert, so both positions and both prefixes are covered.
    for (const Case& c : cases) {
        EXPECT_EQ(failureText([&] { converter.getOldTrainingInfo(c.good, OldFile().bytes()); }),
                  kInfoPrefix + c.reason)
            << c.name;
        Bytes out;
        EXPECT_EQ(failureText([&] { converter.convert(OldFile().bytes(), c.good, out); }),
                  kConvertPrefix + c.reason)
            << c.name;
    }
    EXPECT_EQ(failureText([&] { converter.getOldTrainingInfo(OldFile().bytes(), tooManyKeys); }),
              kInfoPrefix + "Has the old training data really been trained on 10027137 (msg keys)?");
}

TEST(TrainingDataConverter, ConvertsTokensIntoTheTwoClasses) {
    OldFile good, spam;
    good.messages = 2;
    good.keys = {"k"};
    // In this input, "word " loses its space, "zero " is dropped for count 0, and the empty token
    // is dropped. "meeting" is kept as is, and "two  " keeps one space.
    good.tokens = {{"word ", 3}, {"zero ", 0}, {"", 9}, {"meeting", 1}, {"two  ", 4}};
    spam.messages = 1;
    spam.tokens = {{"offer ", 1000000}};
    Bytes out;
    // The spam count equals kMaxCount, which is still accepted.
    const OldTrainingInfo info = TrainingDataConverter().convert(good.bytes(), spam.bytes(), out);
    EXPECT_EQ(info.good, 2u);
    EXPECT_EQ(info.spam, 1u);

    // The expectation is built through the current classifier and compared byte for byte with the
    // converted output.
    classifier::ClassifierImpl expected;
    expected.addClass("good");
    expected.addClass("spam");
    classifier::TokenDistributionImpl goodTokens(30), spamTokens(30);
    goodTokens.add("word", 3);
    goodTokens.add("meeting", 1);
    goodTokens.add("two ", 4);  // only one trailing space goes
    spamTokens.add("offer", 1000000);
    expected.train("good", goodTokens);
    expected.train("spam", spamTokens);
    Bytes expectedData;
    expected.getTrainingData(expectedData);
    EXPECT_EQ(out, expectedData);
}

TEST(TrainingDataConverter, LongTokensAreCutToThirtyBytesAndMerged) {
    const std::string stem(30, 's');
    OldFile good;
    // stem+"a " loses its space to 31 bytes and stem+"bc" is 32 bytes; both are cut to stem, so
    // counts 2+3+1 merge into one token of 6.
    good.tokens = {{stem + "a ", 2}, {stem + "bc", 3}, {stem, 1}};
    Bytes out;
    TrainingDataConverter().convert(good.bytes(), OldFile().bytes(), out);
    classifier::ClassifierImpl converted;
    converted.setTrainingData(out);
    const auto classes = converted.getInfo().getClasses();
    EXPECT_EQ(classes[0].distinctTokens, 1u);
    EXPECT_EQ(classes[0].totalCount, 6u);

    // 33 bytes with no trailing space exceed kMaxOldTokenSize of 32.
    good.tokens = {{stem + "abc", 1}};
    EXPECT_EQ(failureText([&] { TrainingDataConverter().convert(good.bytes(), OldFile().bytes(), out); }),
              kConvertPrefix + "A token that is to long was found. Size 33.");
}

TEST(TrainingDataConverter, BadTokenRecordsAreRejected) {
    struct Case {
        const char* name;
        Bytes spam;
        std::string reason;
    };
    OldFile bigCount;
    bigCount.tokens = {{"cheap ", 1000001}};
    // Dropping the last byte cuts the token's four-byte count, so the failure comes from
    // getNextPrimitive.
    Bytes cutCount = [] {
        OldFile f;
        f.tokens = {{"cheap", 1}};
        Bytes b = f.bytes();
        b.pop_back();
        return b;
    }();
    Bytes hugeToken = OldFile().bytes();
    // The four bytes form the length 0x7FFFFFFF, followed by a single byte, so the length runs
    // past the data.
    hugeToken.insert(hugeToken.end(), {'\xFF', '\xFF', '\xFF', '\x7F', 'a'});
    const Case cases[] = {
        {"count above a million", bigCount.bytes(),
         "A token seems to have an unreasonable large count, token: cheap count: 1000001."},
        {"cut inside a count", cutCount,
         "The database is corrupt, the size of a member exceeds the database size. Method getNextPrimitive."},
        {"token length past the end", hugeToken,
         "The database is corrupt, the size of a member exceeds the database size. Method "
         "getNextCharStream."},
    };
    // The bad file is always the spam one here, so the good file's tokens are read first without
    // fault.
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(failureText([&] { TrainingDataConverter().convert(OldFile().bytes(), c.spam, out); }),
                  kConvertPrefix + c.reason)
            << c.name;
    }
}

}  // namespace
}  // namespace brindle::yarrowspam
