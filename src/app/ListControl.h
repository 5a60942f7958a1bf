#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

/// The Training Arena's sortable list: the columns, its own copy of every row (the column texts and the
/// row's unique id), the selection and the rows the page shows. The page renders only the visible rows
/// (virtual scrolling); everything else lives here, so sorting and selecting never wait for the page.
///
/// Raises exceptions::ListControlException for an id added twice or a row updated or removed that is not
/// there. User-interface thread only.
class ListControl {
  public:
    enum class ColumnType { kText, kNumber, kDate };

    struct Column {
        std::string name;
        std::int32_t widthPercent = 0;
        ColumnType type = ColumnType::kText;
    };

    struct Row {
        std::vector<std::string> texts;
        std::int32_t uid = 0;
        bool selected = false;
    };

    /// Modifier keys of a click on a row.
    struct Modifiers {
        bool control = false;
        bool shift = false;
    };

    void setColumns(std::vector<Column> columns, bool sortable);
    const std::vector<Column>& columns() const { return _columns; }

    /// Appends a row; raises when the id is listed already.
    void addItem(std::vector<std::string> texts, std::int32_t uid);
    /// Replaces the texts of the row at `index`, which must carry `uid`.
    void updateItem(std::size_t index, std::vector<std::string> texts, std::int32_t uid);
    /// Removes the row at `index`, which must carry `uid`.
    void removeItem(std::size_t index, std::int32_t uid);
    void clear();

    std::size_t size() const { return _rows.size(); }
    const Row& row(std::size_t index) const { return _rows.at(index); }
    /// The index of the row with the id; size() when none has it.
    std::size_t indexOf(std::int32_t uid) const;

    /// Sorts by the column (ascending or descending) and remembers both. Text columns compare in lower
    /// case; number columns by the leading integer; date columns by the parsed time, texts that are no
    /// date after every date and among themselves by their lower-case text. Equal rows keep their order.
    void sort(std::int32_t column, bool ascending);
    /// Sorts again by the current column; nothing without one.
    void resort();
    /// A header click: flips the direction (on every click, also when the column changes) and sorts by
    /// the column. Nothing when the list is not sortable.
    void headerClicked(std::int32_t column);
    /// -1 until the list was sorted.
    std::int32_t sortColumn() const { return _sortColumn; }
    bool sortAscending() const { return _ascending; }

    std::vector<std::size_t> selectedIndices() const;
    std::size_t selectedCount() const { return _selectedCount; }
    void selectAll();
    /// A click on a row: alone selects only it; Control toggles it; Shift selects the range from the
    /// anchor (the row clicked last without Shift).
    void click(std::size_t index, Modifiers modifiers);
    /// A right-click: a row not selected becomes the only selected one; a selected one keeps the
    /// selection.
    void rightClick(std::size_t index);

    /// The rows the page shows: from `first`, `count` of them (clamped to the list).
    void setView(std::size_t first, std::size_t count);
    std::size_t viewFirst() const { return _viewFirst; }
    /// The program-made markup of the visible rows (texts escaped).
    std::string visibleRowsHtml() const;

  private:
    void _requireRow(std::size_t index, std::int32_t uid, const char* what) const;
    void _setSelected(Row& row, bool selected);

    std::vector<Column> _columns;
    bool _sortable = false;
    std::vector<Row> _rows;
    std::unordered_set<std::int32_t> _uids;
    std::size_t _selectedCount = 0;
    std::size_t _anchor = 0;
    std::int32_t _sortColumn = -1;
    bool _ascending = false;
    std::size_t _viewFirst = 0;
    std::size_t _viewCount = 50;
};
