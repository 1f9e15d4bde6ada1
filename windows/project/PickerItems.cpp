#include "windows/project/PickerItems.h"

#include "data/QuorrelDB.h"

#include <cmath>

namespace PickerItems {

namespace {
const QString kIdSeparator = QStringLiteral(" - ");
}

QString materialText(const QString& id, const QString& name, const QString& sku, const QString& unit) {
    QString text = id + kIdSeparator + name;
    if (!sku.trimmed().isEmpty()) text += QStringLiteral(" (") + sku + QLatin1Char(')');
    return text + QStringLiteral(" [") + unit + QLatin1Char(']');
}

QString toolText(const QString& id, const QString& name, double hourlyRate) {
    return id + kIdSeparator + name + QStringLiteral(" (") + formatMoney(hourlyRate) + QStringLiteral("/hr)");
}

std::int64_t idFromText(const QString& itemText) {
    // A name may itself contain " - "; only the first one ends the id.
    return QuorrelDB::IntegerFromText(itemText.left(itemText.indexOf(kIdSeparator)));
}

QString formatMoney(double amount) {
    QString digits = QString::number(std::fabs(amount), 'f', 2);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    for (qsizetype i = point - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    // An amount that rounds to zero shows no sign.
    const bool negative = amount < 0 && digits != QLatin1String("0.00");
    return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

}  // namespace PickerItems
