#include "windows/common/PickerItems.h"

#include "data/NumberText.h"

#include <cmath>

namespace PickerItems {

namespace {
const QString kIdSeparator = QStringLiteral(" - ");

// The id as the database writes an integer, plain decimal digits, and the separator after it.
QString idPrefix(std::int64_t id) {
    return QString::number(id) + kIdSeparator;
}

// From this size on an amount's money text would be wider than a menu or a totals label may be: a
// figure another program wrote can run to 300 digits, and typed figures reach it too (1,000,000 hours
// at 2e9 an hour).
constexpr double kWidestMoney = 1e15;

// Another program can store an infinity where an amount belongs, or a text it comes from (which the
// data store hands over as NaN). Such an entry says so instead of an amount, so that one record cannot
// keep a whole menu, and the window that holds it, from opening.
QString amountOrNotice(double amount, const QString& field, const QString& unit) {
    if (std::isnan(amount)) return field + QStringLiteral(" not a number");
    if (!std::isfinite(amount)) return field + QStringLiteral(" not a finite number");
    return compactMoney(amount) + unit;
}
}  // namespace

QString shortMoney(double amount) {
    return (amount < 0 ? QStringLiteral("-$") : QStringLiteral("$")) +
           QString::number(std::fabs(amount), 'e', 2);
}

QString compactMoney(double amount) {
    return std::fabs(amount) < kWidestMoney ? NumberText::money(amount) : shortMoney(amount);
}

QString materialText(const QuorrelDB::MaterialChoice& material) {
    // Built in place, in one allocation: the material picker makes one of these per material, and
    // a workshop can hold a hundred thousand.
    const bool hasSku = !material.sku.trimmed().isEmpty();
    QString text = idPrefix(material.id);
    text.reserve(text.size() + material.name.size() + material.sku.size() + material.unitType.size() + 6);
    text.append(material.name);
    if (hasSku) text.append(QLatin1String(" (")).append(material.sku).append(QLatin1Char(')'));
    return text.append(QLatin1String(" [")).append(material.unitType).append(QLatin1Char(']'));
}

QString toolText(const QuorrelDB::ToolChoice& tool) {
    return idPrefix(tool.id) + tool.name + QStringLiteral(" (") +
           amountOrNotice(tool.hourlyDepreciation, QStringLiteral("rate"), QStringLiteral("/hr")) +
           QLatin1Char(')');
}

QString projectText(const QuorrelDB::ProjectChoice& project) {
    const QString price = project.priceOutOfDate
                              ? QStringLiteral("price out of date")
                              : amountOrNotice(project.finalPrice, QStringLiteral("price"), QString());
    return idPrefix(project.id) + project.name + QStringLiteral(" (") + price + QLatin1Char(')');
}

std::int64_t idFromText(const QString& itemText) {
    // A name may itself contain " - "; only the first one ends the id.
    return QuorrelDB::IntegerFromText(itemText.left(itemText.indexOf(kIdSeparator)));
}

}  // namespace PickerItems
