/*
 * Ties a window to the database notifier's signal; destroying the window ends the connection.
 */
#include "windows/common/DatabaseSwitch.h"

#include "data/QuorrelDB.h"

#include <QWidget>

void closeOnDatabaseReplaced(QWidget* window) {
    QObject::connect(&QuorrelDB::Notifier(), &DatabaseNotifier::databaseReplaced, window,
                     [window] { window->close(); });
}
