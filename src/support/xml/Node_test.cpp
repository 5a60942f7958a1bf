/*
 * Tests Node and NodeList through a Document. The cases cover text surviving a getXML/loadXML
 * round trip byte for byte, getText gathering all descendant text, and setText refusing bytes a
 * document cannot hold while leaving the old text. They also check that appendElement validates
 * names and drops layout whitespace, that removeChild accepts only direct children, and that item
 * checks its index.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/exceptions/Exceptions.h"
#include "support/xml/Document.h"

namespace {

using windows::com::xml::Document;
using windows::com::xml::Node;

const std::string kInvalidArgument = "System error message: Invalid argument. Error code: 22.";

// "*" selects from the document node, so its first item is the root element.
Node rootOf(Document& document) {
    return document.selectNodes("*").item(0);
}

TEST(NodeTest, TextReadsBackByteForByteAfterSerialising) {
    // The values cover characters that need escaping, markup look-alikes, mixed line ends, low
    // control bytes, leading and trailing spaces, and multibyte UTF-8 sequences.
    const std::string values[] = {
        "",       " ",   "  lead and trail  ", "a\r\nb\rc\n",
        "<&>\"'", "]]>", "\x01\x1F\t",         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
        "&amp;",  "-->", "\xF0\x9F\x98\x80",
    };
    for (const std::string& value : values) {
        Document document;
        document.loadXML("<c/>");
        rootOf(document).appendElement("k").setText(value);
        Document reread;
        reread.loadXML(document.getXML());
        EXPECT_EQ(reread.selectNodes("*/k").item(0).getText(), value) << testing::PrintToString(value);
    }
}

TEST(NodeTest, TextIsEveryTextBelowTheNodeAndSettingItReplacesAll) {
    Document document;
    document.loadXML("<c><k>a<b>b<![CDATA[<c>]]></b><!-- no -->d</k></c>");
    Node key = document.selectNodes("*/k").item(0);
    // The comment contributes nothing and the CDATA content comes out raw, so "a", "b", "<c>" and
    // "d" join in document order.
    EXPECT_EQ(key.getText(), "ab<c>d");
    key.setText("new");
    EXPECT_EQ(document.getXML(), "<?xml version=\"1.0\"?>\n<c>\n  <k>new</k>\n</c>\n");
    // Empty text removes all content, which serialises as a self-closing element.
    key.setText("");
    EXPECT_EQ(document.getXML(), "<?xml version=\"1.0\"?>\n<c>\n  <k />\n</c>\n");
}

TEST(NodeTest, TextADocumentCannotHoldIsRefusedAndTheOldTextStays) {
    const std::string illegal =
        "System error message: Invalid or incomplete multibyte or wide character. Error code: 84.";
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {{std::string("a\0b", 3), "a\\x00b"}, {"a\xFF\xC3\xA9", "a\\xFF\xC3\xA9"}};
    for (const auto& [value, shown] : cases) {
        Document document;
        document.loadXML("<c><k>old</k></c>");
        Node key = document.selectNodes("*/k").item(0);
        try {
            key.setText(value);
            ADD_FAILURE();
        } catch (const exceptions::ElementException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Error when setting the text of an element. Text: " + shown + "\n\n" + illegal);
        }
        EXPECT_EQ(key.getText(), "old");
    }
}

TEST(NodeTest, AppendsElementsLastAndRefusesNamesThatAreNotElementNames) {
    Document document;
    // The root's only content is whitespace, which the first appendElement drops as layout, so no
    // blank text line appears in the output.
    document.loadXML("<c>\n  \n</c>");
    Node root = rootOf(document);
    root.appendElement("First").setText("1");
    root.appendElement("Second");
    EXPECT_EQ(document.getXML(), "<?xml version=\"1.0\"?>\n<c>\n  <First>1</First>\n  <Second />\n</c>\n");

    // Every refused name must leave the tree unchanged; the count of two children after the loop
    // checks this.
    for (const std::string name : {"", "a b", "a/b", "*", "1st", "a:b"}) {
        try {
            root.appendElement(name);
            ADD_FAILURE() << name;
        } catch (const exceptions::DocumentException& e) {
            EXPECT_EQ(std::string(e.what()), "Could not create the XML node '" + name +
                                                 "' in the namespace URI ''.\n\n" + kInvalidArgument);
        }
    }
    EXPECT_EQ(document.selectNodes("*/*").getLength(), 2u);
}

TEST(NodeTest, RemovesOnlyItsOwnChildren) {
    Document document;
    document.loadXML("<c><a><x/></a><b/></c>");
    Node root = rootOf(document);
    Node nested = document.selectNodes("*/a/x").item(0);
    try {
        // x is a grandchild of the root, so removal is refused and nothing changes.
        root.removeChild(nested);
        ADD_FAILURE();
    } catch (const exceptions::NodeException& e) {
        EXPECT_EQ(std::string(e.what()), "Error when removing a child node.\n\n" + kInvalidArgument);
    }
    root.removeChild(document.selectNodes("*/a").item(0));
    EXPECT_EQ(document.getXML(), "<?xml version=\"1.0\"?>\n<c>\n  <b />\n</c>\n");
}

TEST(NodeTest, IndexingPastTheEndOfANodeListRaises) {
    Document document;
    document.loadXML("<c><a/></c>");
    const auto list = document.selectNodes("*/a");
    EXPECT_EQ(list.item(0).name(), "a");
    try {
        // Index 1 equals the length 1, so it is the first index past the end.
        list.item(1);
        ADD_FAILURE();
    } catch (const exceptions::NodeListException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error when getting the node from the nodelist.\n\n" + kInvalidArgument);
    }
}

}  // namespace
