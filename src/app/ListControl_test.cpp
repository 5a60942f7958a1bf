/*
 * Exercises ListControl through its public calls only. listOf builds a three-column list whose ids
 * are the row positions plus one, and order reads back the ids in display order. Each test checks
 * sorting, header clicks, selection, refused ids or rendered markup against expected id or index
 * sequences.
 */
#include "app/ListControl.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "platform/message/OleDate.h"
#include "support/exceptions/Exceptions.h"

namespace {

using Type = ListControl::ColumnType;

/// A list with one text, one number and one date column and the given rows (id = position + 1).
ListControl listOf(const std::vector<std::vector<std::string>>& rows) {
    ListControl list;
    list.setColumns({{"Name", 40, Type::kText}, {"Size", 30, Type::kNumber}, {"Date", 30, Type::kDate}},
                    true);
    std::int32_t uid = 1;
    for (const std::vector<std::string>& row : rows) {
        list.addItem(row, uid++);
    }
    return list;
}

std::vector<std::int32_t> order(const ListControl& list) {
    std::vector<std::int32_t> uids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        uids.push_back(list.row(i).uid);
    }
    return uids;
}

// Formats noon of the given day the way OleDate writes it, so the date column can parse it back.
std::string date(int year, int month, int day) {
    return windows::com::message::OleDate::format(
        windows::com::message::OleDate::fromCivil({year, month, day, 12, 0, 0}));
}

TEST(ListControlTest, SortsEachColumnTypeByItsMeaning) {
    const std::string early = date(2003, 4, 5);
    const std::string later = date(2019, 1, 2);
    // Never sorted: it only checks at the end that a list starts with sort column -1.
    const ListControl list = listOf({{"a", "1", early}});
    struct Case {
        std::int32_t column;
        bool ascending;
        std::vector<std::int32_t> expected;
    };
    // Rows are 1 banana 12 kB later, 2 Apple 9 kB N/A, 3 cherry 100 kB early, 4 apple 9 kB later.
    // Ascending by name: apple 2, apple 4, banana 1, cherry 3. Descending by date: the non-date 2
    // first, then the equal later dates 1 and 4 in list order, then 3.
    const Case cases[] = {
        // Lower case: "Apple" and "apple" are equal and keep their order.
        {0, true, {2, 4, 1, 3}},
        {0, false, {3, 1, 2, 4}},
        // By the number, not the text ("100" after "12").
        {1, true, {2, 4, 1, 3}},
        {1, false, {3, 1, 2, 4}},
        // By the time; a text that is no date after every date.
        {2, true, {3, 1, 4, 2}},
        {2, false, {2, 1, 4, 3}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so every sort starts from the insertion order 1, 2, 3, 4.
        ListControl sorted = listOf({{"banana", "12 kB", later},
                                     {"Apple", "9 kB", "N/A"},
                                     {"cherry", "100 kB", early},
                                     {"apple", "9 kB", later}});
        sorted.sort(c.column, c.ascending);
        EXPECT_EQ(order(sorted), c.expected) << "column " << c.column << " ascending " << c.ascending;
        EXPECT_EQ(sorted.sortColumn(), c.column);
        EXPECT_EQ(sorted.sortAscending(), c.ascending);
    }
    EXPECT_EQ(list.sortColumn(), -1);
}

TEST(ListControlTest, HeaderClicksFlipTheDirectionAlsoAcrossColumns) {
    // The empty date texts are no dates; only the first two columns are sorted here.
    ListControl list = listOf({{"b", "2", ""}, {"a", "1", ""}, {"c", "3", ""}});
    EXPECT_FALSE(list.sortAscending());  // a new list is descending, so the first click sorts ascending
    list.headerClicked(0);
    EXPECT_EQ(order(list), (std::vector<std::int32_t>{2, 1, 3}));
    EXPECT_TRUE(list.sortAscending());
    // Column 1 with the flipped direction sorts the sizes 3, 2, 1 descending, giving ids 3, 1, 2.
    list.headerClicked(1);
    EXPECT_FALSE(list.sortAscending());
    EXPECT_EQ(order(list), (std::vector<std::int32_t>{3, 1, 2}));
    list.addItem({"d", "9", ""}, 10);  // appended, not sorted in
    EXPECT_EQ(order(list).back(), 10);
    // resort keeps column 1 descending, so the new size 9 comes first.
    list.resort();
    EXPECT_EQ(order(list).front(), 10);

    ListControl fixed;
    fixed.setColumns({{"Name", 100, Type::kText}}, false);
    fixed.addItem({"b"}, 1);
    fixed.addItem({"a"}, 2);
    // Not sortable: the click leaves the list unsorted.
    fixed.headerClicked(0);
    EXPECT_EQ(fixed.sortColumn(), -1);
}

TEST(ListControlTest, SortsManyEqualAndMixedKeysSafely) {
    // Equal keys and mixed texts once broke sorts whose comparison was no ordering.
    ListControl list;
    list.setColumns({{"Size", 100, Type::kNumber}}, true);
    for (std::int32_t i = 0; i < 2000; ++i) {
        // Every third row is "x", which has no leading number and counts as 0; the rest are 0 to 6
        // kB, so many keys are equal.
        list.addItem({i % 3 == 0 ? "x" : std::to_string(i % 7) + " kB"}, i);
    }
    list.sort(0, true);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const auto number = [&](std::size_t at) {
            const std::string& text = list.row(at).texts[0];
            // Reads each text the way the number column does, with "x" as 0, to check that the
            // order never decreases.
            return text == "x" ? 0 : std::stoi(text);
        };
        ASSERT_LE(number(i - 1), number(i));
    }
}

TEST(ListControlTest, SelectsByClickControlShiftAndAll) {
    ListControl list = listOf({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}, {"d", "", ""}, {"e", "", ""}});
    list.click(1, {});
    EXPECT_EQ(list.selectedIndices(), (std::vector<std::size_t>{1}));
    // The anchor is row 1 from the plain click, so Shift on 3 selects 1 to 3.
    list.click(3, {.control = false, .shift = true});
    EXPECT_EQ(list.selectedIndices(), (std::vector<std::size_t>{1, 2, 3}));
    // Control toggles row 2 off and moves the anchor to 2.
    list.click(2, {.control = true, .shift = false});
    EXPECT_EQ(list.selectedIndices(), (std::vector<std::size_t>{1, 3}));
    list.rightClick(3);  // selected: the selection stays
    EXPECT_EQ(list.selectedCount(), 2u);
    list.rightClick(0);  // not selected: it alone
    EXPECT_EQ(list.selectedIndices(), (std::vector<std::size_t>{0}));
    list.selectAll();
    EXPECT_EQ(list.selectedCount(), 5u);
    // The higher index goes first: removing row 0 first would move id 5 to index 3, and removing
    // index 4 would then be refused. The three rows left stay selected.
    list.removeItem(4, 5);
    list.removeItem(0, 1);
    EXPECT_EQ(list.selectedIndices(), (std::vector<std::size_t>{0, 1, 2}));
    list.click(99, {});  // past the end: nothing
    EXPECT_EQ(list.selectedCount(), 3u);
}

TEST(ListControlTest, RefusesDuplicateAndMissingRowsWithItsTexts) {
    ListControl list = listOf({{"a", "1", ""}});
    struct Case {
        std::function<void()> act;
        std::string text;
    };
    const Case cases[] = {
        {[&] {
             // Index 1 is the list's size, where the duplicate would have gone.
             list.addItem({"b", "2", ""}, 1);
         },
         "Tried to add an item that already exists in the ListControl. Index: 1 UID: 1"},
        {[&] {
             list.updateItem(0, {"b", "2", ""}, 7);
         },
         "Tried to update/remove an item that doesnt exists in the ListControl. Index: 0 UID: 7"},
        {[&] { list.removeItem(3, 1); },
         "Tried to update/remove an item that doesnt exists in the ListControl. Index: 3 UID: 1"},
    };
    for (const Case& c : cases) {
        try {
            c.act();
            // Reached only when no exception was raised.
            ADD_FAILURE() << c.text;
        } catch (const exceptions::ListControlException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    // None of the refused calls changed the list.
    EXPECT_EQ(list.size(), 1u);
}

TEST(ListControlTest, RendersOnlyTheVisibleRowsAsEscapedText) {
    ListControl list;
    list.setColumns({{"Subject", 100, Type::kText}}, true);
    for (std::int32_t i = 0; i < 1000; ++i) {
        list.addItem({"row " + std::to_string(i)}, i);
    }
    // Row 501 now holds markup, which must come out escaped.
    list.updateItem(501, {"<script>window.owned=1</script><img src=x onerror=alert(1)>"}, 501);
    // Row 502 is selected and lies in the view, so its markup must carry the selected class.
    list.click(502, {});
    // Rows 500 to 502 only.
    list.setView(500, 3);
    const std::string html = list.visibleRowsHtml();
    EXPECT_NE(html.find("data-total=\"1000\" data-first=\"500\""), std::string::npos);
    EXPECT_NE(html.find(">row 500<"), std::string::npos);
    EXPECT_EQ(html.find("row 499"), std::string::npos);
    EXPECT_EQ(html.find("row 503"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(html.find("ta-selected\" role=\"row\" aria-selected=\"true\" data-row=\"502\""),
              std::string::npos);
}

}  // namespace
