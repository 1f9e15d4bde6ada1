#pragma once

#include <QList>
#include <QStringList>

// Every row of a query on the loaded database as texts: SQLite's own text of each value, NULL as "NULL".
QList<QStringList> queryRows(const char* sql);
