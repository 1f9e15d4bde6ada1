/*
 * Sorts the values of number columns by the type the engine stored, before any conversion, and
 * words the refusal of those that cannot be used.
 */
#include "data/StoredNumber.h"

#include "data/ColumnText.h"
#include "data/NumberText.h"

#include <cmath>

namespace StoredNumber {

bool holdsNoNumber(const SQLite::Column& value) {
    return value.isText() || value.isBlob();
}

std::string holdsNoNumberSql(std::initializer_list<const char*> columns) {
    std::string sql;
    for (const char* column : columns) {
        // For a and b this builds (typeof(a) IN ('text', 'blob') OR typeof(b) IN ('text',
        // 'blob')). The first column opens the bracket, so the list must name at least one.
        sql += (sql.empty() ? "(typeof(" : " OR typeof(") + std::string(column) + ") IN ('text', 'blob')";
    }
    return sql + ")";
}

std::optional<double> usableFigure(const SQLite::Column& value) {
    // The type is tested before getDouble, which would turn a text such as "12,5" into 12.
    if (holdsNoNumber(value)) return std::nullopt;
    const double figure = value.getDouble();  // NULL reads as 0
    if (!std::isfinite(figure)) return std::nullopt;
    return figure;
}

std::string notANumber(const SQLite::Column& value) {
    if (value.isBlob()) {
        const int bytes = value.getBytes();
        return "is not a number (" + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
               " of binary data).";
    }
    return "is not a number (" + NumberText::quoted(columnText(value)).toStdString() + ").";
}

std::string unusable(const SQLite::Column& value) {
    // Meant for a value usableFigure has refused: anything that is neither text nor blob is worded
    // as not finite.
    return holdsNoNumber(value) ? notANumber(value) : FigureWords::notFinite(value.getDouble());
}

}  // namespace StoredNumber
