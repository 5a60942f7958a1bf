/*
 * Holds the list's columns and rows in memory and answers the page from them. Each row is appended
 * with a unique id kept in _uids, and every update or removal names both the index and the id, so
 * a stale index is refused. Selection lives in each row's flag; _setSelected keeps _selectedCount
 * in step, and _anchor marks where a Shift range starts. sort computes one key per row,
 * stable-sorts a permutation of indices, then moves the rows into that order and carries the
 * anchor along. visibleRowsHtml renders only the window set by setView.
 */
#include "app/ListControl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "platform/html/EscapeHtml.h"
#include "platform/message/OleDate.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"

namespace {

// Lowers byte by byte; the cast to unsigned char keeps bytes above 127 from reaching std::tolower
// as negative values.
std::string lowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

/// The leading base-10 integer of a text ("12 kB" -> 12), after blanks; 0 when there is none.
long long leadingNumber(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])) != 0) {
        ++start;
    }
    // std::from_chars accepts a leading '-' but not '+', so the plus is skipped here: " +12 kB"
    // gives 12, "-3" gives -3, "kB" gives 0.
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), number);
    // Out of range means digits were there, so the sign decides which end it is clamped to:
    // "99999999999999999999" gives the largest long long.
    if (error == std::errc::result_out_of_range) {
        return text[start] == '-' ? std::numeric_limits<long long>::min()
                                  : std::numeric_limits<long long>::max();
    }
    return error == std::errc() ? number : 0;
}

/// What a row sorts by in one column, computed once per row and sort: comparing the parsed values
/// instead of parsing in every comparison keeps a sort of 10,000 rows fast.
struct SortKey {
    // For text and number columns group stays 0 and only one of value and text is set, so the
    // other always compares equal.
    int group = 0;  // dates: 0 a date, 1 a text that is none
    double value = 0.0;
    std::string text;
};

// The class carries the column number, e.g. "ta-c3" for the fourth column, and the text is escaped
// so a cell cannot add markup.
std::string cellMarkup(const std::string& text, std::size_t column) {
    std::string markup = "<span class=\"ta-c";
    markup += std::to_string(column);
    markup += "\">";
    markup += windows::html::escapeHtml(text);
    markup += "</span>";
    return markup;
}

}  // namespace

void ListControl::setColumns(std::vector<Column> columns, bool sortable) {
    _columns = std::move(columns);
    _sortable = sortable;
}

void ListControl::addItem(std::vector<std::string> texts, std::int32_t uid) {
    DEBUG_ASSERT(texts.size() == _columns.size());
    // The duplicate is refused before anything changes; the index in the message is the one the
    // row would have got, the current size.
    if (_uids.count(uid) != 0) {
        throw exceptions::ListControlException(
            "Tried to add an item that already exists in the ListControl. Index: " +
            std::to_string(_rows.size()) + " UID: " + std::to_string(uid));
    }
    _uids.insert(uid);
    _rows.push_back({std::move(texts), uid, false});
}

void ListControl::_requireRow(std::size_t index, std::int32_t uid, const char*) const {
    // Both must agree: a valid index holding another id, as after a sort or reload, is refused
    // just like an index past the end.
    if (index >= _rows.size() || _rows[index].uid != uid) {
        throw exceptions::ListControlException(
            "Tried to update/remove an item that doesnt exists in the ListControl. Index: " +
            std::to_string(index) + " UID: " + std::to_string(uid));
    }
}

void ListControl::updateItem(std::size_t index, std::vector<std::string> texts, std::int32_t uid) {
    DEBUG_ASSERT(texts.size() == _columns.size());
    _requireRow(index, uid, "update");
    _rows[index].texts = std::move(texts);
}

void ListControl::removeItem(std::size_t index, std::int32_t uid) {
    _requireRow(index, uid, "remove");
    // Deselecting first keeps _selectedCount equal to the number of selected rows that remain.
    _setSelected(_rows[index], false);
    _uids.erase(uid);
    _rows.erase(_rows.begin() + static_cast<std::ptrdiff_t>(index));
    // The anchor follows its row: with the anchor at 4, removing row 2 moves it to 3. Removing the
    // anchor's own row leaves it on the row that slides into its place.
    if (_anchor > index) {
        --_anchor;
    }
}

// The sort column and direction survive clearing, so a list filled again can be put back in order
// with resort; the view's row count also stays.
void ListControl::clear() {
    _rows.clear();
    _uids.clear();
    _selectedCount = 0;
    _anchor = 0;
    _viewFirst = 0;
}

std::size_t ListControl::indexOf(std::int32_t uid) const {
    // An id not in _uids answers at once; a listed one needs a linear search, since rows are not
    // indexed by id.
    if (_uids.count(uid) == 0) {
        return _rows.size();
    }
    const auto found =
        std::find_if(_rows.begin(), _rows.end(), [uid](const Row& row) { return row.uid == uid; });
    return static_cast<std::size_t>(found - _rows.begin());
}

void ListControl::sort(std::int32_t column, bool ascending) {
    // A column outside the list leaves the rows and the remembered sort untouched in release
    // builds.
    if (column < 0 || static_cast<std::size_t>(column) >= _columns.size()) {
        DEBUG_ASSERT_DESCRIBED(false, "The sort column is outside the list's columns.");
        return;
    }
    const std::size_t at = static_cast<std::size_t>(column);
    const ColumnType type = _columns[at].type;
    // keys[i] belongs to the row at i before sorting; the comparisons below index keys, never
    // rows, so each text is parsed once.
    std::vector<SortKey> keys(_rows.size());
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const std::string& text = _rows[i].texts.at(at);
        SortKey& key = keys[i];
        switch (type) {
            case ColumnType::kText:
                key.text = lowerCase(text);
                break;
            case ColumnType::kNumber:
                key.value = static_cast<double>(leadingNumber(text));
                break;
            case ColumnType::kDate:
                // A date cell that does not parse goes to group 1 and sorts by its lower-case
                // text, e.g. "N/A" after every date.
                if (const std::optional<double> date = windows::com::message::OleDate::parse(text)) {
                    key.value = *date;
                } else {
                    key.group = 1;
                    key.text = lowerCase(text);
                }
                break;
        }
    }
    // Three-way on (group, value, text): a strict weak ordering, as std::stable_sort needs.
    const auto less = [&keys](std::size_t a, std::size_t b) {
        const SortKey& x = keys[a];
        const SortKey& y = keys[b];
        if (x.group != y.group) {
            return x.group < y.group;
        }
        if (x.value != y.value) {
            return x.value < y.value;
        }
        return x.text < y.text;
    };
    std::vector<std::size_t> order(_rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Descending swaps the arguments rather than negating the result, so rows with equal keys keep
    // their present order, as in ascending.
    if (ascending) {
        std::stable_sort(order.begin(), order.end(), less);
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&less](std::size_t a, std::size_t b) { return less(b, a); });
    }
    std::vector<Row> sorted;
    sorted.reserve(_rows.size());
    std::size_t anchor = 0;
    // order[i] is the old index of the row now at i; the anchor becomes its row's new position. An
    // anchor past the end matches nothing and becomes 0.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == _anchor) {
            anchor = i;
        }
        sorted.push_back(std::move(_rows[order[i]]));
    }
    _rows = std::move(sorted);
    _anchor = anchor;
    _sortColumn = column;
    _ascending = ascending;
}

void ListControl::resort() {
    if (_sortColumn >= 0) {
        sort(_sortColumn, _ascending);
    }
}

void ListControl::headerClicked(std::int32_t column) {
    // The direction flips on every click, also when another column is clicked: a new list is
    // descending, so its first click sorts ascending.
    if (_sortable) {
        sort(column, !_ascending);
    }
}

std::vector<std::size_t> ListControl::selectedIndices() const {
    std::vector<std::size_t> indices;
    indices.reserve(_selectedCount);
    // The loop stops once _selectedCount indices are found, so a selection near the top needs no
    // full scan; indices come out ascending.
    for (std::size_t i = 0; i < _rows.size() && indices.size() < _selectedCount; ++i) {
        if (_rows[i].selected) {
            indices.push_back(i);
        }
    }
    return indices;
}

void ListControl::_setSelected(Row& row, bool selected) {
    if (row.selected != selected) {
        row.selected = selected;
        // Adding the wrapped size_t(-1) subtracts one, since unsigned arithmetic wraps modulo 2^N.
        _selectedCount += selected ? 1 : static_cast<std::size_t>(-1);
    }
}

void ListControl::selectAll() {
    // Sets the flags directly rather than through _setSelected, then sets the count to the size
    // once.
    for (Row& row : _rows) {
        row.selected = true;
    }
    _selectedCount = _rows.size();
}

void ListControl::click(std::size_t index, Modifiers modifiers) {
    if (index >= _rows.size()) {
        return;
    }
    if (modifiers.shift) {
        // The anchor is clamped to the last row, since removals can leave it past the end. The
        // range runs inclusively between anchor and index in either direction. With the anchor at
        // 1, a Shift click on 3 selects 1 to 3; a later Shift click on 0 selects 0 and 1.
        const std::size_t from = std::min(std::min(_anchor, _rows.size() - 1), index);
        const std::size_t to = std::max(std::min(_anchor, _rows.size() - 1), index);
        // Control with Shift adds the range to the selection instead of replacing it.
        if (!modifiers.control) {
            for (Row& row : _rows) {
                _setSelected(row, false);
            }
        }
        for (std::size_t i = from; i <= to; ++i) {
            _setSelected(_rows[i], true);
        }
        // A Shift click leaves the anchor where it was, so further Shift clicks reselect from the
        // same row.
        return;
    }
    if (modifiers.control) {
        _setSelected(_rows[index], !_rows[index].selected);
    } else {
        for (Row& row : _rows) {
            _setSelected(row, false);
        }
        _setSelected(_rows[index], true);
    }
    // Plain and Control clicks move the anchor to the clicked row, also when Control just
    // deselected it.
    _anchor = index;
}

void ListControl::rightClick(std::size_t index) {
    // Acts like a plain click only on an unselected row, so a context menu on a selected row acts
    // on the whole selection.
    if (index < _rows.size() && !_rows[index].selected) {
        click(index, {});
    }
}

void ListControl::setView(std::size_t first, std::size_t count) {
    _viewFirst = first;
    // first is stored unclamped and limited to the list only when rendering; count is capped at
    // 500 rows per page.
    _viewCount = std::min<std::size_t>(count, 500);
}

std::string ListControl::visibleRowsHtml() const {
    // With 1000 rows, first 500 and count 3, rows 500 to 502 are rendered; a first past the end
    // renders none. data-total and data-first place the page within the whole list.
    const std::size_t first = std::min(_viewFirst, _rows.size());
    const std::size_t last = std::min(first + _viewCount, _rows.size());
    std::string markup = "<div class=\"ta-page\" data-total=\"" + std::to_string(_rows.size()) +
                         "\" data-first=\"" + std::to_string(first) + "\">";
    for (std::size_t i = first; i < last; ++i) {
        const Row& row = _rows[i];
        markup += row.selected
                      ? "<div class=\"ta-row ta-selected\" role=\"row\" aria-selected=\"true\" data-row=\""
                      : "<div class=\"ta-row\" role=\"row\" aria-selected=\"false\" data-row=\"";
        // data-row is the row's index in the whole list, not its position within the page.
        markup += std::to_string(i);
        markup += "\">";
        for (std::size_t column = 0; column < row.texts.size(); ++column) {
            markup += cellMarkup(row.texts[column], column);
        }
        markup += "</div>";
    }
    markup += "</div>";
    return markup;
}
