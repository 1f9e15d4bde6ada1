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

// An amount as money ("$1,234.50"), or, from 1e15 on in size, as shortMoney, so that a menu or a totals
// label keeps a width the screen can show: a figure another program wrote can run to 300 digits. The
// lists of the record's own window show it to 15 significant digits. The amount must be finite.
QString compactMoney(double amount);
// An amount with three digits and its power of ten, the sign before the "$" ("$1.23e+15",
// "-$1.00e+300"). The amount must be finite.
QString shortMoney(double amount);

// "<id> - <name> ($<rate>/hr)" with the hourly rate as compactMoney; for a rate that no amount can
// show, "(rate not a number)" when it is NaN (the data store's rate of a tool whose purchase cost or
// lifespan holds no number) and "(rate not a finite number)" when it is infinite.
QString toolText(const QuorrelDB::ToolChoice& tool);

// "<id> - <name> (<price>)" with the final price as compactMoney; for a price that no amount can show,
// "(price not a number)" when it is NaN (the data store's price of a project whose costing could not
// work it out, or a text in its place) and "(price not a finite number)" when it is infinite; "(price
// out of date)" where what kept the price from being worked out has changed since, so that saving the
// project prices it anew.
QString projectText(const QuorrelDB::ProjectChoice& project);

// The record id at the start of an item text.
std::int64_t idFromText(const QString& itemText);

}  // namespace PickerItems
