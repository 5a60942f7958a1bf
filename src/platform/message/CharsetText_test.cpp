/*
 * Checks that CharsetText::toUtf8 gives the expected bytes for each labelling case, including
 * mislabelled, unknown and cut-off input, and that wide conversion round-trips and replaces values
 * that are not Unicode scalars.
 */
#include "platform/message/CharsetText.h"

#include <gtest/gtest.h>

namespace {

using windows::com::message::CharsetText;

TEST(CharsetTextTest, ConvertsToUtf8WithoutEverFailing) {
    const struct {
        const char* name;
        std::string bytes;
        const char* charset;
        std::string expected;
    } cases[] = {
        {"utf-8", "caf\xc3\xa9", "UTF-8", "caf\xc3\xa9"},
        {"latin-1 labelled utf-8", "caf\xe9", "utf-8", "caf\xc3\xa9"},
        {"mixed utf-8 and stray byte", "\xc3\xa9 \x80", "", "\xc3\xa9 \xe2\x82\xac"},
        {"no charset", "caf\xe9", "", "caf\xc3\xa9"},
        {"latin-1 read as windows-1252", "\x80 5", " ISO-8859-1 ", "\xe2\x82\xac 5"},
        {"unassigned windows-1252 byte", "a\x81", "windows-1252", "a\xef\xbf\xbd"},
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", "koi8-r", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"charset alias", "\xb1\xa4\xb0\xed", "ks_c_5601-1987", "\xea\xb4\x91\xea\xb3\xa0"},
        {"invalid sequence",
         "a\xff"
         "b",
         "euc-kr",
         "a\xef\xbf\xbd"
         "b"},
        {"cut sequence at the end", "a\xb1", "euc-kr", "a\xef\xbf\xbd"},
        {"unknown charset", "caf\xc3\xa9", "x-no-such-charset", "caf\xc3\xa9"},
        {"nul byte kept", std::string("a\0b", 3), "", std::string("a\0b", 3)},
    };
    // EXPECT_EQ lets the loop go on after a failure, and each failure prints its case name, so one
    // bad case does not hide the others.
    for (const auto& c : cases) {
        EXPECT_EQ(CharsetText::toUtf8(c.bytes, c.charset), c.expected) << c.name;
    }
}

TEST(CharsetTextTest, WideTextHoldsOneScalarPerCharacter) {
    const std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    const std::wstring wide = CharsetText::toWide(utf8);
    EXPECT_EQ(wide, L"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(CharsetText::fromWide(wide), utf8);
    // 0xD800 is a surrogate and 0x110000 is one past the last code point; both must come out as
    // the three-byte encoding of U+FFFD.
    EXPECT_EQ(CharsetText::fromWide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
    EXPECT_EQ(CharsetText::fromWide(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xef\xbf\xbd");
    // A lone high byte is not UTF-8, so toWide reads it as windows-1252 instead of failing.
    EXPECT_EQ(CharsetText::toWide("caf\xe9"), L"caf\u00e9");
}

}  // namespace
