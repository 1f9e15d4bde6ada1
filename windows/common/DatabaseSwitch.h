#pragma once

class QWidget;

// Closes the window when another database is created or loaded, or a load fails, so that no
// window keeps record ids of one database and writes them into another.
void closeOnDatabaseReplaced(QWidget* window);
