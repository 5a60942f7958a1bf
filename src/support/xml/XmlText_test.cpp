#include <gtest/gtest.h>

#include <string>

#include "support/xml/XmlText.h"

namespace {

using windows::com::xml::findInvalidCharacter;
using windows::com::xml::isElementName;

constexpr std::size_t kNone = std::string_view::npos;

TEST(XmlTextTest, FindsTheFirstByteThatIsNotUtf8TextOrIsNul) {
    const struct {
        std::string text;
        std::size_t expected;
    } cases[] = {
        {"", kNone},
        {"plain \t\r\n text", kNone},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kNone},  // é € 😀
        {"\xEF\xBF\xBF", kNone},                          // U+FFFF is UTF-8, whatever XML thinks of it
        {std::string("ab\0c", 4), 2},
        {"a\xFF", 1},
        {"a\x80", 1},             // a lone continuation byte
        {"\xC3", 0},              // cut short at the end
        {"\xC3(", 0},             // a lead byte without its continuation
        {"\xC0\xAF", 0},          // overlong '/'
        {"\xE0\x80\xAF", 0},      // overlong, three bytes
        {"\xED\xA0\x80", 0},      // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"ok\xF0\x9F\x98", 2},    // a four-byte sequence cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findInvalidCharacter(c.text), c.expected) << testing::PrintToString(c.text);
    }
}

TEST(XmlTextTest, FindsReferencesToCharactersThatTextCannotHold) {
    const struct {
        std::string document;
        std::size_t expected;
    } cases[] = {
        {"<a>&#65;&#x1F600;&#xD7FF;&#1;&amp;#0;</a>", kNone},
        {"<a>&#0;</a>", 3},
        {"<a>x&#x0000;</a>", 4},
        {"<a b='&#xD800;'/>", 6},
        {"<a>&#xDFFF;</a>", 3},
        {"<a>&#x110000;</a>", 3},
        {"<a>&#4294967296;</a>", 3},     // would wrap around to 0 in 32 bits
        {"<a>&#0 &#; &#x;</a>", kNone},  // no complete references: plain text
        {"<a><!-- &#0; --><![CDATA[&#0;]]><?pi &#0;?></a>", kNone},
        {"<a><!-- unterminated &#0;", kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows::com::xml::findBadCharacterReference(c.document), c.expected) << c.document;
    }
}

TEST(XmlTextTest, EscapesOnlyTheRefusedBytes) {
    EXPECT_EQ(windows::com::xml::escapeInvalidCharacters(std::string("\xC3\xA9\0x\xFF\xC3", 6)),
              "\xC3\xA9\\x00x\\xFF\\xC3");
    EXPECT_EQ(windows::com::xml::escapeInvalidCharacters("plain"), "plain");
}

TEST(XmlTextTest, ElementNamesAreWhatAnXPathNameTestMatchesLiterally) {
    for (const char* name : {"SpamSensitivity", "_x", "a-b.c_1", "\xC3\xA9t\xC3\xA9", "TADialogXPos"}) {
        EXPECT_TRUE(isElementName(name)) << name;
    }
    for (const char* name :
         {"", "1a", "-a", ".a", "a b", "a/b", "a:b", "*", "a|b", "a[1]", "@a", "a\xFF", "a\"b"}) {
        EXPECT_FALSE(isElementName(name)) << name;
    }
}

}  // namespace
