#pragma once

#include "data/QuorrelDB.h"

#include <QString>

#include <cstdint>

// The texts of the pickers of records. An item carries nothing but its text, so the record id travels
// at its start: "<id> - ...", read back from the text before the first " - ".
namespace PickerItems {

// "<id> - <name> (<sku>) [<unit>]"; the SKU part only when the SKU is not blank. Texts are used as
// stored, spaces included; the trimming only decides whether a SKU is there.
QString materialText(const QuorrelDB::MaterialChoice& material);

// "<id> - <name> ($<rate>/hr)" with the hourly rate as money; "(rate not a finite number)" for a rate
// that no amount can show.
QString toolText(const QuorrelDB::ToolChoice& tool);

// "<id> - <name> (<price>)" with the final price as money; "(price not a finite number)" for a price
// that no amount can show.
QString projectText(const QuorrelDB::ProjectChoice& project);

// The record id at the start of an item text.
std::int64_t idFromText(const QString& itemText);

}  // namespace PickerItems
