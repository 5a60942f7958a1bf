/*
 * Tests the list parser on inline text, checks the exact wording of its errors, and parses the
 * shipped list read from the source tree.
 */
#include "tools/EmailProgramListSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/exceptions/Exceptions.h"

namespace tools {
namespace {

TEST(EmailProgramListSourceTest, ReadsKeysAndNamesSkippingCommentsAndBlankLines) {
    // Covers a comment, an empty line, a CRLF line with trailing spaces, a blanks-only line, tab
    // separators and a last line with no newline.
    const std::string text =
        "# programs\n"
        "\n"
        "thunderbird     Mozilla Thunderbird  \r\n"
        "  \t \n"
        "\tclaws-mail\tClaws   Mail\n"
        "mpop mpop";
    const std::vector<EmailProgramListEntry> expected = {
        {"thunderbird", "Mozilla Thunderbird"}, {"claws-mail", "Claws   Mail"}, {"mpop", "mpop"}};
    EXPECT_EQ(parseEmailProgramList(text), expected);
}

TEST(EmailProgramListSourceTest, MistakesNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"# x\nmpop\n", "Line 2 of the e-mail program list: the program has no name: 'mpop'."},
        {"mpop   \n", "Line 1 of the e-mail program list: the program has no name: 'mpop   '."},
        {"Geary Geary\n",
         "Line 1 of the e-mail program list: keys are written in lower case: 'Geary Geary'."},
        {"mutt Mutt\n\nmutt Mutt 2\n",
         "Line 3 of the e-mail program list: the program is listed twice: 'mutt Mutt 2'."},
    };
    // Each text must raise, and ADD_FAILURE records one that parsed. The expected line numbers
    // count comment and empty lines, and the quoted line keeps its trailing blanks.
    for (const auto& c : cases) {
        try {
            parseEmailProgramList(c.text);
            ADD_FAILURE() << c.text;
        } catch (const exceptions::IllegalArgumentException& failure) {
            EXPECT_STREQ(failure.what(), c.error);
        }
    }
}

TEST(EmailProgramListSourceTest, TheShippedListNamesTheCommonLinuxPop3Clients) {
    // YARROW_SOURCE_DIR wins when it is set. Otherwise three parent_path steps lead from
    // src/tools/<this file> to the root of the tree.
    const char* sourceDir = std::getenv("YARROW_SOURCE_DIR");
    const std::filesystem::path root =
        sourceDir != nullptr ? std::filesystem::path(sourceDir)
                             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    std::ifstream file(root / "resources/system/emailprograms.txt");
    ASSERT_TRUE(file);
    std::ostringstream text;
    text << file.rdbuf();
    std::set<std::string> keys;
    // Parsing already enforces lower-case, unique keys. The test adds that every name is present
    // and that each listed client appears.
    for (const auto& [key, name] : parseEmailProgramList(text.str())) {
        keys.insert(key);
        EXPECT_FALSE(name.empty());
    }
    for (const char* key :
         {"thunderbird", "claws-mail", "evolution", "sylpheed", "geary", "mpop", "fetchmail", "getmail"}) {
        EXPECT_EQ(keys.count(key), 1u) << key;
    }
}

}  // namespace
}  // namespace tools
