/*
 * Checks parsePageMessage and the writers against literal JSON text, with no transport involved.
 * The first test feeds one message of each type, then a list of malformed ones that must all come
 * back kInvalid. The second compares the writers' exact output, which pins member order, compact
 * formatting and escaping.
 */
#include "platform/html/PageProtocol.h"

#include <gtest/gtest.h>

namespace windows::html {
namespace {

TEST(PageProtocol, ReadsTheRuntimesMessagesAndRefusesOtherShapes) {
    // The 3 in ids and the fields missing from each values entry show that absent or wrong-typed
    // parts are dropped, not fatal.
    const PageMessage load = parsePageMessage(
        R"({"t":"load","ids":["A","B",3],"values":{"A":{"c":true},"S":{"i":2,"v":"x"},"N":{"v":"name"}}})");
    ASSERT_EQ(load.kind, PageMessage::Kind::kLoad);
    EXPECT_EQ(load.ids, (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(load.values.at("A").checked, true);
    EXPECT_EQ(load.values.at("S").index, 2);
    EXPECT_EQ(load.values.at("S").value, "x");
    EXPECT_FALSE(load.values.at("N").checked.has_value());
    EXPECT_EQ(load.values.at("N").value, "name");

    const PageMessage change = parsePageMessage(R"({"t":"event","id":"BOX","kind":"change","values":{}})");
    ASSERT_EQ(change.kind, PageMessage::Kind::kEvent);
    EXPECT_EQ(change.elementId, "BOX");
    EXPECT_EQ(change.event, PageWindow::PageEvent::kChange);
    EXPECT_EQ(parsePageMessage(R"({"t":"cancel"})").kind, PageMessage::Kind::kCancel);

    const PageMessage key = parsePageMessage(
        R"({"t":"key","id":"BOX","down":true,"code":84,"ctrl":true,"shift":true,"meta":"yes","values":{}})");
    ASSERT_EQ(key.kind, PageMessage::Kind::kKey);
    EXPECT_EQ(key.elementId, "BOX");
    EXPECT_TRUE(key.key.down);
    EXPECT_EQ(key.key.virtualKey, 84);
    EXPECT_TRUE(key.key.control && key.key.shift);
    EXPECT_FALSE(key.key.alt || key.key.windows) << "a missing or non-boolean flag is not held";
    // With no "down" member, memberBool yields false.
    EXPECT_FALSE(parsePageMessage(R"({"t":"key","id":"BOX","code":16})").key.down);

    // Each case fails a different check: parsing, root shape, missing or empty id, unknown kind,
    // missing, string or out-of-range code, and unknown or non-string type.
    for (const char* invalid :
         {"", "[]", "{", "null", R"({"t":"event","kind":"click"})", R"({"t":"event","id":"","kind":"click"})",
          R"({"t":"event","id":"A","kind":"hover"})", R"({"t":"key","id":"A"})",
          R"({"t":"key","id":"A","code":"84"})", R"({"t":"key","id":"A","code":300})",
          R"({"t":"key","code":84})", R"({"t":"other"})", R"({"t":7})"}) {
        EXPECT_EQ(parsePageMessage(invalid).kind, PageMessage::Kind::kInvalid) << invalid;
    }
}

TEST(PageProtocol, WritesOperationsAsJsonThatKeepsEveryCharacter) {
    const std::string text = writeOperations({
        {PageOperation::Kind::kText, "T", "<b>\"quoted\"</b>\n", 0, {}},
        {PageOperation::Kind::kChecked, "C", {}, 1, {}},
        {PageOperation::Kind::kIndex, "S", {}, -1, {}},
        {PageOperation::Kind::kOptions, "L", {}, 0, {{"1", "One"}, {"2", "Two"}}},
        {PageOperation::Kind::kText, "U", "caf\xe9", 0, {}},
    });
    // Quotes and the newline come out escaped and the invalid byte replaced, so the comparison
    // checks every character.
    EXPECT_EQ(text,
              R"({"t":"set","ops":[["text","T","<b>\"quoted\"</b>\n"],["checked","C",true],["index","S",-1],)"
              R"(["options","L",[["1","One"],["2","Two"]]],["text","U","caf)"
              "\xef\xbf\xbd"
              R"("]]})");
    EXPECT_EQ(writeModal(4, "/message.html"), R"({"t":"modal","id":4,"page":"/message.html"})");
    EXPECT_EQ(writeSignal("focus"), R"({"t":"focus"})");
}

}  // namespace
}  // namespace windows::html
