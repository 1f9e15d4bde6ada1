// The worksheets and formats of a workbook: what each cell is made of on its way into the library, and
// the record of it.
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include "platform/spreadsheet/CellText.h"
#include "platform/spreadsheet/SpreadsheetState.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <string_view>

// ---- formats ----

namespace {

lxw_format* settable(SpreadsheetFormatState& state) {
    if (state.format == nullptr) throw SpreadsheetError("the workbook is closed; its formats cannot change.");
    if (state.style >= 0)
        throw SpreadsheetError("a format cannot change once a cell has been written in it.");
    return state.format;
}

}  // namespace

void SpreadsheetFormat::setBold(bool bold) {
    // Set both ways on purpose: a format says plainly whether it is bold.
    settable(*state_)->bold = bold ? LXW_TRUE : LXW_FALSE;
    state_->bold = bold;
}

void SpreadsheetFormat::setBorder(std::uint8_t style) {
    format_set_border(settable(*state_), style);
    state_->border = style;
}

void SpreadsheetFormat::setBorderColor(const QColor& color) {
    const auto value = static_cast<lxw_color_t>(color.rgb() & 0xFFFFFF);
    format_set_border_color(settable(*state_), value);
    state_->borderColor = value;
}

// ---- worksheet ----

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const QString& text,
                                 const SpreadsheetFormat* format) {
    const CellText::Prepared cell = CellText::prepared(text, state_->scratch);
    writePrepared(column, row, cell.utf8, cell.size, format);
}

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const char* utf8, std::size_t size,
                                 const SpreadsheetFormat* format) {
    const CellText::Prepared cell = CellText::prepared(utf8, size, state_->scratch);
    writePrepared(column, row, cell.utf8, cell.size, format);
}

void SpreadsheetSheet::writePrepared(std::uint16_t column, std::uint32_t row, const char* utf8,
                                     std::size_t size, const SpreadsheetFormat* format) {
    lxw_worksheet* sheet = open(column, row, format);
    state_->workbook->callLibrary([&] {
        return worksheet_write_string(sheet, row, column, utf8, format ? format->state_->format : nullptr);
    });
    // An empty text gives an empty cell that carries its format, and without a format no cell at all.
    if (size == 0) {
        if (format != nullptr) record(column, row, CellKind::Blank, format);
        return;
    }
    record(column, row, CellKind::Text, format);
    std::string escaped;
    state_->written.digest.text(CellText::asTheFileCarriesIt(std::string_view(utf8, size), escaped));
}

void SpreadsheetSheet::writeNumber(std::uint16_t column, std::uint32_t row, double value,
                                   const SpreadsheetFormat* format) {
    if (!std::isfinite(value))
        throw SpreadsheetCellError("The value", "is not a finite number (" + std::to_string(value) + ").");
    lxw_worksheet* sheet = open(column, row, format);
    state_->workbook->callLibrary([&] {
        return worksheet_write_number(sheet, row, column, value, format ? format->state_->format : nullptr);
    });
    record(column, row, CellKind::Number, format);
    state_->written.numbers.push_back(value);
}

lxw_worksheet* SpreadsheetSheet::open(std::uint16_t column, std::uint32_t row,
                                      const SpreadsheetFormat* format) const {
    const SpreadsheetSheetState& s = *state_;
    lxw_worksheet* sheet = live();
    if (format != nullptr && format->state_->owner != s.workbook)
        throw SpreadsheetError("the cell's format belongs to another workbook.");
    if (format != nullptr && format->state_->format == nullptr)
        throw SpreadsheetError("the cell's format belongs to a workbook that is closed.");
    if (s.started && (row < s.lastRow || (row == s.lastRow && column <= s.lastColumn)))
        throw SpreadsheetError(
            "a cell was written out of order: cells go row by row from the top, and from "
            "left to right within a row.");
    return sheet;
}

void SpreadsheetSheet::record(std::uint16_t column, std::uint32_t row, CellKind kind,
                              const SpreadsheetFormat* format) {
    SpreadsheetSheetState& s = *state_;
    if (!s.started) {
        s.firstRow = row;
        s.leastColumn = column;
        s.greatestColumn = column;
    }
    s.started = true;
    s.lastRow = row;
    s.lastColumn = column;
    s.leastColumn = std::min(s.leastColumn, column);
    s.greatestColumn = std::max(s.greatestColumn, column);
    // The library numbers each format the first time it writes a cell in it, when the row goes out
    // (formats alike in every property share a number). Asked here, in the order the cells will go
    // out, it hands out the numbers it would have given, and the record holds the style as the file
    // will. From then on the format cannot change, or the file would hold another style than this.
    std::int32_t style = 0;
    if (format != nullptr) {
        SpreadsheetFormatState& f = *format->state_;
        if (f.style < 0) {
            f.style = lxw_format_get_xf_index(f.format);
            s.workbook->formatsInUse_.push_back(&f);
        }
        style = f.style;
    }
    s.written.digest.cell(row, column, kind, style);
}

void SpreadsheetSheet::setColumnWidth(std::uint16_t column, double width) {
    lxw_worksheet* sheet = live();
    state_->workbook->callLibrary(
        [&] { return worksheet_set_column(sheet, column, column, width, nullptr); });
    state_->widths.emplace_back(column, width);
}

void SpreadsheetSheet::insertPicture(std::uint16_t column, std::uint32_t row, const QByteArray& bytes,
                                     const SpreadsheetPictureOptions& options) {
    lxw_worksheet* sheet = live();
    lxw_image_options image{};
    image.x_offset = options.offsetX;
    image.y_offset = options.offsetY;
    image.x_scale = options.scaleX;
    image.y_scale = options.scaleY;
    // The library copies the picture into a working file to read its size from; a failure there comes
    // out as a picture it cannot read, and the watch tells the true cause.
    state_->workbook->callLibrary([&] {
        return worksheet_insert_image_buffer_opt(sheet, row, column,
                                                 reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                 static_cast<std::size_t>(bytes.size()), &image);
    });
    state_->pictures.push_back({column, row, bytes, options});
}

lxw_worksheet* SpreadsheetSheet::live() const {
    if (state_->sheet == nullptr)
        throw SpreadsheetError("the workbook is closed; nothing more can be written to it.");
    return state_->sheet;
}
