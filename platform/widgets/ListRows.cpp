/*
 * Stores all cells as one run of bytes with two offset tables over it. A row owns the cells from
 * its entry in rowFirstCell_ up to the next row's entry, which is why that table has one entry
 * more than there are rows. Appending only adds at the ends, while changing a cell or removing a
 * row edits the middle and must shift all later offsets to match.
 */
#include "platform/widgets/ListRows.h"

#include "platform/text/Utf8Text.h"

#include <limits>
#include <stdexcept>

// The single 0 stands for no rows, as rowCount() is the table's size less one; clear() returns to
// the same state.
ListRows::ListRows() : rowFirstCell_{0} {}

void ListRows::clear() {
    // clear() keeps each vector's capacity: the next fill reuses it.
    text_.clear();
    cellEnds_.clear();
    rowFirstCell_.assign(1, 0);
}

void ListRows::requireRoomFor(std::size_t moreBytes) const {
    // Offsets are 32-bit to keep the rows small; no list of the program comes near 4 GB of text.
    if (text_.size() + moreBytes > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("A list cannot hold more than 4 GB of text.");
    }
}

// Appending "ab" and "c" to an empty list gives the text "abc", cell ends 2, 3 and row starts 0,
// 2. An empty span still adds a row, one without cells.
void ListRows::append(std::span<const std::string_view> cells) {
    for (std::string_view cell : cells) {
        requireRoomFor(cell.size());
        text_.insert(text_.end(), cell.begin(), cell.end());
        cellEnds_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    rowFirstCell_.push_back(static_cast<std::uint32_t>(cellEnds_.size()));
}

QString ListRows::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0) return {};
    const std::size_t first = rowFirstCell_[static_cast<std::size_t>(row)];
    const std::size_t index = first + static_cast<std::size_t>(column);
    // Without this check, a column beyond a short row would read the next row's cells.
    if (index >= rowFirstCell_[static_cast<std::size_t>(row) + 1]) return {};
    const std::size_t begin = cellBegin(index);
    return Utf8Text::decoded({text_.data() + begin, cellEnds_[index] - begin});
}

// With rows "ab" and "c", setting row 0, column 1 to "xy" first adds an empty cell (ends 2, 2, 3;
// row starts 0, 2, 3), then inserts the text: "abxyc" with ends 2, 4, 5.
void ListRows::setCell(int row, int column, std::string_view text) {
    if (row < 0 || row >= rowCount() || column < 0) return;
    const std::size_t r = static_cast<std::size_t>(row);
    const std::size_t first = rowFirstCell_[r];
    const std::size_t count = rowFirstCell_[r + 1] - first;
    const std::size_t wanted = static_cast<std::size_t>(column) + 1;
    if (wanted > count) {
        // New empty cells end where the row's text ends.
        const std::size_t added = wanted - count;
        const std::uint32_t rowEnd = static_cast<std::uint32_t>(cellBegin(first + count));
        cellEnds_.insert(cellEnds_.begin() + static_cast<std::ptrdiff_t>(first + count), added, rowEnd);
        for (std::size_t i = r + 1; i < rowFirstCell_.size(); ++i) {
            rowFirstCell_[i] += static_cast<std::uint32_t>(added);
        }
    }
    const std::size_t index = first + static_cast<std::size_t>(column);
    const std::size_t begin = cellBegin(index);
    const std::size_t oldSize = cellEnds_[index] - begin;
    if (text.size() > oldSize) requireRoomFor(text.size() - oldSize);
    const auto at = text_.begin() + static_cast<std::ptrdiff_t>(begin);
    text_.erase(at, at + static_cast<std::ptrdiff_t>(oldSize));
    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(begin), text.begin(), text.end());
    // The sizes are unsigned, so growing and shrinking are handled apart to keep the difference
    // from wrapping.
    if (text.size() >= oldSize) {
        const auto grown = static_cast<std::uint32_t>(text.size() - oldSize);
        for (std::size_t i = index; i < cellEnds_.size(); ++i) cellEnds_[i] += grown;
    } else {
        const auto shrunk = static_cast<std::uint32_t>(oldSize - text.size());
        for (std::size_t i = index; i < cellEnds_.size(); ++i) cellEnds_[i] -= shrunk;
    }
}

void ListRows::removeRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    const std::size_t r = static_cast<std::size_t>(row);
    const std::size_t first = rowFirstCell_[r];
    const std::size_t next = rowFirstCell_[r + 1];
    const std::size_t textBegin = cellBegin(first);
    // Both text limits are read before anything is erased, while the offsets still describe the
    // old text.
    const std::size_t textEnd = cellBegin(next);
    text_.erase(text_.begin() + static_cast<std::ptrdiff_t>(textBegin),
                text_.begin() + static_cast<std::ptrdiff_t>(textEnd));
    cellEnds_.erase(cellEnds_.begin() + static_cast<std::ptrdiff_t>(first),
                    cellEnds_.begin() + static_cast<std::ptrdiff_t>(next));
    const auto removedBytes = static_cast<std::uint32_t>(textEnd - textBegin);
    for (std::size_t i = first; i < cellEnds_.size(); ++i) cellEnds_[i] -= removedBytes;
    // Entry r stays, because the next row now starts there; the entry after it goes. Removing row
    // 0 from starts 0, 2, 5 leaves 0, 5, and taking off its two cells gives 0, 3.
    rowFirstCell_.erase(rowFirstCell_.begin() + static_cast<std::ptrdiff_t>(r) + 1);
    const auto removedCells = static_cast<std::uint32_t>(next - first);
    for (std::size_t i = r + 1; i < rowFirstCell_.size(); ++i) rowFirstCell_[i] -= removedCells;
}
