#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/QuorrelDBTesting.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace QuorrelDB {

namespace {

const QString kReceiptTaxKey = QStringLiteral("receipt_tax_percent");

// The text the file holds for a setting, or nothing where it holds no such setting.
std::optional<QString> storedSetting(const QString& key) {
    return detail::translateErrors([&]() -> std::optional<QString> {
        SQLite::Statement query(Connection(), "SELECT value FROM app_settings WHERE key = ?");
        detail::bindText(query, 1, key);
        if (!query.executeStep()) return std::nullopt;
        return columnText(query, 0);
    });
}

// A stored rate read as the typed number it stands for, or nothing where it reads as none.
std::optional<double> readableRate(const QString& text) {
    try {
        return DoubleFromText(text);
    } catch (const InvalidNumberError&) {
        return std::nullopt;
    }
}

}  // namespace

QString AppSetting(const QString& key, const QString& defaultValue) {
    return storedSetting(key).value_or(defaultValue);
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

QString ReceiptTaxPercentText() {
    return AppSetting(kReceiptTaxKey, QStringLiteral("0.00"));
}

// The percentage is a typed number and is read as one, limit included: the receipt multiplies it with
// prices and units, and only typed sizes keep those products finite. Another program may have written
// it in a notation of its own ("7,5") or beyond that limit; such text is no rate, and is refused rather
// than sold as 0 %.
double testing::ReceiptTaxPercent() {
    return DoubleFromText(ReceiptTaxPercentText());
}

void SetReceiptTaxPercent(double percent) {
    const double stored = std::isfinite(percent) ? std::max(0.0, percent) : 0.0;
    const QString text = NumberText::percent(stored);
    // Whatever is stored must read back; a size no one can type would not, so it is refused here.
    const double rate = DoubleFromText(text);
    // The file may hold this very rate in a spelling of its own ("8.0", " 8", "+8", as another program
    // wrote it). The receipt window stores its rate at every opening, and rewriting the same number in
    // our spelling would be a commit nobody asked for, which another program reading the file refuses.
    const std::optional<QString> held = storedSetting(kReceiptTaxKey);
    if (held.has_value() && readableRate(*held) == rate) return;
    SetAppSetting(kReceiptTaxKey, text);
}

}  // namespace QuorrelDB
