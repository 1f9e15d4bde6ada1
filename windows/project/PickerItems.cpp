/*
 * Writes the picker texts and reads the id back out of them, with one separator constant serving
 * both directions so that they cannot drift apart.
 */
#include "windows/project/PickerItems.h"

#include "data/NumberText.h"
#include "data/QuorrelDB.h"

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
    return id + kIdSeparator + name + QStringLiteral(" (") + NumberText::money(hourlyRate) + QStringLiteral("/hr)");
}

// In "12 - Oak - red [m]" the separator is found at index 2, so left(2) gives "12"; with no
// separator, left(-1) keeps the whole text.
std::int64_t idFromText(const QString& itemText) {
    // A name may itself contain " - "; only the first one ends the id.
    return QuorrelDB::IntegerFromText(itemText.left(itemText.indexOf(kIdSeparator)));
}

}  // namespace PickerItems
