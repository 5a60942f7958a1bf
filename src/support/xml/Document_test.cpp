/*
 * Tests Document's loading, serialisation, XPath selection and version check by comparing whole
 * exception texts and serialisations. A load failure is checked against the full message:
 * kLoadFailed, a blank line, the parse report built by report(), a blank line, and the system
 * error text for EINVAL or EILSEQ. Other cases check that a failed load keeps the old content,
 * that output drops the declared encoding but keeps comments and reloads to the same text, that
 * bad XPath raises, and that only versions 0 and 1 construct.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingAssertionHandler.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"
#include "support/xml/Document.h"

namespace {

using windows::com::xml::Document;

// The system error text expected for EINVAL (22). Structural refusals and bad expressions both end
// with it.
const std::string kInvalidArgument = "System error message: Invalid argument. Error code: 22.";

// Returns the exception text of a failed load, or "no error", so that an accepted text still fails
// the comparison with a readable value.
std::string loadError(std::string_view text) {
    Document document;
    try {
        document.loadXML(text);
    } catch (const exceptions::DocumentException& e) {
        return e.what();
    }
    return "no error";
}

// Builds the expected report in the format parseReport writes: line and row are 1-based, and row
// counts characters, not bytes.
std::string report(int code, int line, int row, const std::string& description,
                   const std::string& errorLine) {
    return "Error Code: " + std::to_string(code) + "\nLine: " + std::to_string(line) +
           "\nRow: " + std::to_string(row) + "\nDescription: " + description + "\nError line: " + errorLine +
           "\n";
}

TEST(DocumentTest, TextThatIsNotOneWellFormedDocumentRaisesTheLoadErrorWithAParseReport) {
    const std::string illegal =
        "System error message: Invalid or incomplete multibyte or wide character. Error code: 84.";
    const struct {
        std::string text;
        std::string report;
        // EILSEQ (84) for bytes or references that cannot be UTF-8 XML text; EINVAL for text that
        // is well-formed bytes but not one document.
        std::string systemText;
    } cases[] = {
        {"<config>\n  <a>1</b>\n</config>", report(14, 2, 9, "Start-end tags mismatch", "  <a>1</b>"),
         kInvalidArgument},
        {"<config>\r\n  <a><</a>\r\n</config>", report(5, 2, 7, "Could not determine tag type", "  <a><</a>"),
         kInvalidArgument},
        {"<c>\n<v>\xC3\xA9t\xC3\xA9 <</v></c>",
         report(5, 2, 9, "Could not determine tag type", "<v>\xC3\xA9t\xC3\xA9 <</v></c>"), kInvalidArgument},
        {"", report(16, 1, 1, "No document element found", "N/A"), kInvalidArgument},
        {"  <!-- nothing -->\n", report(16, 2, 1, "No document element found", "N/A"), kInvalidArgument},
        {"<a/>\n<b/>", report(18, 2, 1, "A second root element.", "<b/>"), kInvalidArgument},
        {"<a/>\n  trailing", report(19, 2, 3, "Text outside the root element.", "  trailing"),
         kInvalidArgument},
        {"<a>\n<v>\xFF</v></a>",
         report(17, 2, 4, "A byte that is not part of UTF-8 text.",
                "N/A - The line is not valid UTF-8 text."),
         illegal},
        {std::string("<a>x\0</a>", 9),
         report(17, 1, 5, "A NUL character.", "N/A - The line is not valid UTF-8 text."), illegal},
        {"<a>\n  <v>&#xD800;</v></a>",
         report(17, 2, 6, "A reference to a character that XML text cannot hold.", "  <v>&#xD800;</v></a>"),
         illegal},
        {"\xFF\xFE<\0a\0/\0>\0",
         report(17, 1, 1, "A byte that is not part of UTF-8 text.",
                "N/A - The line is not valid UTF-8 text."),
         illegal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loadError(c.text),
                  std::string(Document::kLoadFailed) + "\n\n" + c.report + "\n\n" + c.systemText)
            << testing::PrintToString(c.text);
    }
}

TEST(DocumentTest, TheErrorLineOfALongLineIsCut) {
    // "<a>" plus 300 x is longer than the report's limit. The expected cut keeps 200 characters
    // ("<a>" and 197 x) followed by "...".
    const std::string line = "<a>" + std::string(300, 'x') + "<</a>";
    const std::string error = loadError(line);
    EXPECT_NE(error.find("\nError line: <a>" + std::string(197, 'x') + "...\n"), std::string::npos) << error;
}

TEST(DocumentTest, AFailedLoadKeepsThePreviousContent) {
    Document document;
    document.loadXML("<c><k>1</k></c>");
    // The unclosed <c> fails while parsing into a separate document, so the loaded root with k=1
    // must still be there.
    EXPECT_THROW(document.loadXML("<c><k>2</k>"), exceptions::DocumentException);
    EXPECT_EQ(document.selectNodes("*/k").item(0).getText(), "1");
}

TEST(DocumentTest, SerialisesIndentedWithoutTheDeclaredEncodingAndKeepsComments) {
    Document document;
    // The byte order mark is skipped, the declared encoding and the CRLF layout drop out, the
    // comment survives, and <b>'s only content of two spaces stays as its value.
    document.loadXML(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!-- mine "
        "-->\r\n<c>\r\n\t<a>1</a><b>  </b>"
        "<d/>\r\n</c>\r\n");
    EXPECT_EQ(document.getXML(),
              "<?xml version=\"1.0\"?>\n<!-- mine -->\n<c>\n  <a>1</a>\n  <b>  </b>\n  <d />\n</c>\n");
    // What it writes, it reads back to the same text.
    Document again;
    again.loadXML(document.getXML());
    EXPECT_EQ(again.getXML(), document.getXML());
}

TEST(DocumentTest, SelectsByXPathAndRefusesBadExpressions) {
    Document document;
    document.loadXML("<c><k>1</k><j>2</j><k>3</k></c>");
    EXPECT_EQ(document.selectNodes("*").getLength(), 1u);
    EXPECT_EQ(document.selectNodes("*/*").getLength(), 3u);
    EXPECT_EQ(document.selectNodes("*/k").item(1).getText(), "3");
    EXPECT_EQ(document.selectNodes("*/none").getLength(), 0u);
    // An attribute selection yields nothing, because selectNodes keeps only results that are
    // nodes.
    EXPECT_EQ(document.selectNodes("*/@x").getLength(), 0u);
    // Two of these expressions do not parse, and "1 + 1" yields no node set. The test expects each
    // to raise with EINVAL.
    for (const std::string expression : {"*/", "1 + 1", "*/k["}) {
        try {
            document.selectNodes(expression);
            ADD_FAILURE() << expression;
        } catch (const exceptions::DocumentException& e) {
            EXPECT_EQ(std::string(e.what()), "Error when selecting nodes with the expression " + expression +
                                                 ".\n\n" + kInvalidArgument);
        }
    }
}

TEST(DocumentTest, OnlyVersionsZeroAndOneExist) {
    // Records assertion reports so that their text can be checked.
    testsupport::RecordingAssertionHandler handler;
    debug::AssertionHandlerInitializer installer(handler);
    Document first(0);
    Document second(1);
    EXPECT_TRUE(handler.reports.empty());
    try {
        Document third(2);
        ADD_FAILURE();
    } catch (const exceptions::DocumentException& e) {
        EXPECT_STREQ(e.what(), "Couldn't match the document version.");
    }
    // Exactly one report: versions 0 and 1 raised none.
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_NE(handler.reports[0].find("Message: false\nDescription: Couldn't match the document version.\n"),
              std::string::npos);
}

}  // namespace
