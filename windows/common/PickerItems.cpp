#include "windows/common/PickerItems.h"

#include "data/NumberText.h"

namespace PickerItems {

namespace {
const QString kIdSeparator = QStringLiteral(" - ");

// The id as the database writes an integer, plain decimal digits, and the separator after it.
QString idPrefix(std::int64_t id) {
    return QString::number(id) + kIdSeparator;
}
}  // namespace

QString materialText(const QuorrelDB::MaterialChoice& material) {
    QString text = idPrefix(material.id) + material.name;
    if (!material.sku.trimmed().isEmpty()) text += QStringLiteral(" (") + material.sku + QLatin1Char(')');
    return text + QStringLiteral(" [") + material.unitType + QLatin1Char(']');
}

QString toolText(const QuorrelDB::ToolChoice& tool) {
    return idPrefix(tool.id) + tool.name + QStringLiteral(" (") + NumberText::money(tool.hourlyDepreciation) +
           QStringLiteral("/hr)");
}

QString projectText(const QuorrelDB::ProjectChoice& project) {
    return idPrefix(project.id) + project.name + QStringLiteral(" (") +
           NumberText::money(project.finalPrice) + QLatin1Char(')');
}

std::int64_t idFromText(const QString& itemText) {
    // A name may itself contain " - "; only the first one ends the id.
    return QuorrelDB::IntegerFromText(itemText.left(itemText.indexOf(kIdSeparator)));
}

}  // namespace PickerItems
