#include "result_database/result_database_check.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

bool result_database_check::fit_for_a_run(const QString& path, QString* problem)
{
    // Only a database file is judged: anything else at its place fails to open as before.
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0)
        return true;
    const QString name = "result_database_check " + QUuid::createUuid().toString();
    bool fit = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        // Read-write: a journal a killed run left is rolled back first, as by any later writer.
        QSqlQuery check(db);
        if (!db.open())
            *problem = "it cannot be opened: " + db.lastError().text();
        else if (!check.exec("PRAGMA quick_check"))
            *problem = "it cannot be checked: " + check.lastError().text();
        else
        {
            QStringList findings;
            while (check.next() && findings.size() < 5)
                findings << check.value(0).toString();
            fit = findings == QStringList{"ok"};
            if (!fit)
                *problem = "SQLite's quick_check finds it damaged: " + findings.join("; ");
        }
    }
    QSqlDatabase::removeDatabase(name);
    return fit;
}
