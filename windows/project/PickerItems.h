#pragma once

#include <QString>

#include <cstdint>

// The texts of the project window's material and tool pickers. An item carries nothing but its text,
// so the record id travels at its start: "<id> - ...", read back from the text before the first " - ".
namespace PickerItems {

// "<id> - <name> (<sku>) [<unit>]"; the SKU part only when the SKU is not blank. Texts are used as
// stored, spaces included; the trimming only decides whether a SKU is there.
QString materialText(const QString& id, const QString& name, const QString& sku, const QString& unit);

// "<id> - <name> ($<rate>/hr)" with the hourly rate as money.
QString toolText(const QString& id, const QString& name, double hourlyRate);

// The record id at the start of an item text.
std::int64_t idFromText(const QString& itemText);

}  // namespace PickerItems
