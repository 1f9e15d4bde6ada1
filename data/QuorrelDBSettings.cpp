#include "data/QuorrelDB.h"
#include "data/NumberText.h"
#include "data/QuorrelDBInternal.h"

#include <algorithm>
#include <cmath>

namespace QuorrelDB {

QString AppSetting(const QString& key, const QString& defaultValue) {
    return detail::translateErrors([&]() -> QString {
        SQLite::Statement query(Connection(), "SELECT value FROM app_settings WHERE key = ?");
        detail::bindText(query, 1, key);
        if (!query.executeStep()) return defaultValue;
        return columnText(query, 0);
    });
}

void SetAppSetting(const QString& key, const QString& value) {
    detail::translateErrors([&] {
        // A value the file holds already is not written again: the receipt window stores its rate at
        // every opening, and a write that changes nothing would still be a commit, which another program
        // reading the file refuses, and a change of the file that the costing's out-of-date pass would
        // have to work out anew.
        {
            SQLite::Statement stored(Connection(), "SELECT value FROM app_settings WHERE key = ?");
            detail::bindText(stored, 1, key);
            if (stored.executeStep() && stored.getColumn(0).isText() && columnText(stored, 0) == value)
                return;
        }
        SQLite::Statement stmt(Connection(),
                               "INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)");
        detail::bindText(stmt, 1, key);
        detail::bindText(stmt, 2, value);
        stmt.exec();
    });
}

// The percentage is a typed number and is read as one, limit included: the receipt multiplies it with
// prices and units, and only typed sizes keep those products finite. Another program may have written
// it in a notation of its own ("7,5") or beyond that limit; such text is no rate, but it must not keep
// the receipt window, the one place to change the rate, from opening.
std::optional<double> ReadableReceiptTaxPercent() {
    const QString stored = AppSetting(QStringLiteral("receipt_tax_percent"), QStringLiteral("0.00"));
    try {
        return DoubleFromText(stored);
    } catch (const InvalidNumberError&) {
        return std::nullopt;
    }
}

double ReceiptTaxPercent() {
    return ReadableReceiptTaxPercent().value_or(0.0);
}

void SetReceiptTaxPercent(double percent) {
    const double stored = std::isfinite(percent) ? std::max(0.0, percent) : 0.0;
    const QString text = NumberText::percent(stored);
    // Whatever is stored must read back; a size no one can type would not, so it is refused here.
    DoubleFromText(text);
    SetAppSetting(QStringLiteral("receipt_tax_percent"), text);
}

}  // namespace QuorrelDB
