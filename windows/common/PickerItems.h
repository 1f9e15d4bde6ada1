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

// "<id> - <name> ($<rate>/hr)" with the hourly rate as money; for a rate that no amount can show,
// "(rate not a number)" when it is NaN (the data store's rate of a tool whose purchase cost or lifespan
// holds no number) and "(rate not a finite number)" when it is infinite. In these texts an amount of
// 1e15 or more, which only another program can store, shows with three digits and its power of ten
// ("$1.23e+300") so that the menu keeps a usable width.
QString toolText(const QuorrelDB::ToolChoice& tool);

// "<id> - <name> (<price>)" with the final price as money; for a price that no amount can show,
// "(price not a number)" when it is NaN (the data store's price of a project whose costing could not
// work it out, or a text in its place) and "(price not a finite number)" when it is infinite; "(price
// out of date)" where what kept the price from being worked out has changed since, so that saving the
// project prices it anew.
QString projectText(const QuorrelDB::ProjectChoice& project);

// The record id at the start of an item text.
std::int64_t idFromText(const QString& itemText);

}  // namespace PickerItems
