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
        return detail::columnText(query, 0);
    });
}

void SetAppSetting(const QString& key, const QString& value) {
    detail::translateErrors([&] {
        SQLite::Statement stmt(Connection(),
                               "INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)");
        detail::bindText(stmt, 1, key);
        detail::bindText(stmt, 2, value);
        stmt.exec();
    });
}

// The percentage is a typed number and is read as one, limit included: the receipt multiplies it with
// prices and units, and only typed sizes keep those products finite.
double ReceiptTaxPercent() {
    return DoubleFromText(AppSetting(QStringLiteral("receipt_tax_percent"), QStringLiteral("0.00")));
}

void SetReceiptTaxPercent(double percent) {
    const double stored = std::isfinite(percent) ? std::max(0.0, percent) : 0.0;
    const QString text = NumberText::percent(stored);
    // Whatever is stored must read back; a size no one can type would not, so it is refused here.
    DoubleFromText(text);
    SetAppSetting(QStringLiteral("receipt_tax_percent"), text);
}

}  // namespace QuorrelDB
