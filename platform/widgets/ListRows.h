#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The cell texts of a list, compactly: the UTF-8 bytes of every cell back to back in one buffer, the
// end of each cell, and the first cell of each row. A hundred thousand rows of seven short cells take
// a few megabytes instead of an allocation per cell, and clear() keeps the buffers, so refilling a
// list writes into memory it already holds instead of asking the allocator (and the kernel) again.
// A row may hold fewer cells than the list has columns; a missing cell reads as empty text.
class ListRows {
public:
    ListRows();

    int rowCount() const { return static_cast<int>(rowFirstCell_.size()) - 1; }
    void clear();
    void append(std::span<const std::string_view> cells);
    // Out-of-range rows and columns read as empty text.
    QString cell(int row, int column) const;
    // Widens the row with empty cells when the column lies beyond its last cell. Costs a move of the
    // rows after it, which only small lists (a receipt) edit in place.
    void setCell(int row, int column, std::string_view text);
    void removeRow(int row);

private:
    std::size_t cellBegin(std::size_t cellIndex) const {
        return cellIndex == 0 ? 0 : cellEnds_[cellIndex - 1];
    }
    void requireRoomFor(std::size_t moreBytes) const;

    std::vector<char> text_;
    std::vector<std::uint32_t> cellEnds_;      // offset in text_ just past each cell, all rows in order
    std::vector<std::uint32_t> rowFirstCell_;  // index in cellEnds_ of each row's first cell, then the total
};
