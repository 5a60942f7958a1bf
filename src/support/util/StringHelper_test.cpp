/*
 * Tests case mapping, replacement, path splitting and number text. It also tests the
 * locale-dependent wide conversions, which WideTextTest runs under a UTF-8 locale that it sets and
 * restores around each test.
 */
#include "support/util/StringHelper.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

#include "support/exceptions/Exceptions.h"

namespace {

using namespace std::string_literals;

TEST(StringHelperTest, LowerCasesEveryByteAndLeavesOthersAlone) {
    // Letters are lowered, while '-' and '.' stay as they are.
    EXPECT_EQ(util::toLowerCase("Thunderbird-BIN.EXE"), "thunderbird-bin.exe");
    // Bytes above 127 are negative chars: they must pass through unchanged, not index out of range.
    const std::string bytes = "\xC3\x84pfel\xFF\x80";
    EXPECT_EQ(util::toLowerCase("\xC3\x84PFEL\xFF\x80"), bytes);
}

TEST(StringHelperTest, ReplacesAllLeftToRight) {
    struct Case {
        std::string text, searchFor, replaceWith, expected;
        std::size_t count;
    };
    // Each case gives the input, the search text, the replacement, the expected text and the
    // expected count.
    const Case cases[] = {
        {"a.b.c", ".", "/", "a/b/c", 2},
        {"aaaa", "aa", "b", "bb", 2},
        {"aaa", "a", "aa", "aaaaaa", 3},  // the replacement is not searched again
        {"%s and %s", "%s", "", " and ", 2},
        {"nothing", "x", "y", "nothing", 0},
        {"", "x", "y", "", 0},
        {"text", "", "y", "text", 0},  // an empty search text would never end
        {"abab", "abab", "c", "c", 1},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(util::replaceAll(text, c.searchFor, c.replaceWith), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(StringHelperTest, FileNameAndFolderOfAPath) {
    struct Case {
        std::string path, fileName, folder;
    };
    // Each case gives a path or command line with its expected file name and folder.
    const Case cases[] = {
        {"/usr/bin/thunderbird", "thunderbird", "/usr/bin/"},
        {"\"/opt/mail client/claws.bin\" -minimized", "claws.bin", "/opt/mail client/"},
        {"\"/opt/My Mail/run.sh\"", "run.sh", "/opt/My Mail/"},
        {"mpop", "mpop", ""},
        {"\"mpop\"", "mpop", ""},
        {"evolution.real --offline now", "evolution.real", ""},
        {"/usr/bin/", "", "/usr/bin/"},
        {"", "", ""},
        {"/home/u/v1.2 beta", "v1.2", "/home/u/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::fileNameOfPath(c.path), c.fileName) << c.path;
        EXPECT_EQ(util::folderOfPath(c.path), c.folder) << c.path;
    }
}

TEST(StringHelperTest, NumberToText) {
    EXPECT_EQ(util::numberToText(0), "0");
    EXPECT_EQ(util::numberToText(-42), "-42");
    // The minimum has no positive counterpart, so this checks sign handling at the edge.
    EXPECT_EQ(util::numberToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(util::numberToText(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

// The conversions follow the C library's locale; the program runs in the user's (UTF-8 here).
class WideTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name is copied into a string because the next setlocale call may overwrite the text
        // this pointer shows.
        _previous = std::setlocale(LC_ALL, nullptr);
        // Setup fails if the system lacks the C.UTF-8 locale.
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, _previous.c_str()); }

  private:
    std::string _previous;
};

TEST_F(WideTextTest, RoundTripsTextWithAccentsEmojiAndEmbeddedNul) {
    // The std::string literal keeps the embedded NUL, and splitting the literal stops "e" from
    // being read as part of the hex escape before it.
    const std::string narrow =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x93\xA7 a\0b"s;
    // The wide counterpart, which also keeps its NUL through the s suffix.
    const std::wstring wide = L"Gr\u00FC\u00DFe \U0001F4E7 a\0b"s;
    EXPECT_EQ(util::toWide(narrow), wide);
    EXPECT_EQ(util::toNarrow(wide), narrow);
    EXPECT_EQ(util::toWide(""), L"");
    EXPECT_EQ(util::toNarrow(L""), "");
}

TEST_F(WideTextTest, TextTheLocaleCannotHoldRaisesWithItsMessage) {
    // A byte that is not valid in UTF-8, and a sequence cut off at the end; both fail in the
    // counting pass.
    const std::string cases[] = {"bad \xFF byte", "cut \xC3"};
    for (const std::string& text : cases) {
        try {
            util::toWide(text);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const exceptions::StringHelperException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Could get the length of the corresponding wide string for '" + text + "'.");
        }
    }
    try {
        util::toNarrow(std::wstring(1, static_cast<wchar_t>(0xD800)));  // a lone surrogate
        ADD_FAILURE() << "no exception";
    } catch (const exceptions::StringHelperException& e) {
        // The counting pass already rejects this character, so the first message is raised.
        EXPECT_STREQ(e.what(), "Could get the length of the wide string.");
    }
}

}  // namespace
