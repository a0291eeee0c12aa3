/*
 * Wraps one named Qt SQLite connection per object. The constructor takes a unique connection name
 * from a process-wide counter. createDatabaseFile and connect both open through openWith, which
 * adds or reopens the connection and then checks it with a probe. The statement methods do
 * nothing, or return nothing, while the object is not connected, and the destructor closes and
 * removes the named connection.
 */
#include "DbConnection.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

#include <atomic>

int DbRows::columnInt(const QString &name) const
{
    return m_hasRow ? m_row.value(name).toInt() : 0;
}

QString DbRows::columnText(const QString &name) const
{
    return m_hasRow ? m_row.value(name).toString() : QString();
}

namespace {
// The counter is atomic, so objects made on different threads still get distinct names. It is
// pre-incremented, so the first name is "tavrin-db-1".
std::atomic<quint64> connectionCounter{0};

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    // Doubling every quote keeps the name a single identifier: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

DbConnection::DbConnection()
    : m_name(QStringLiteral("tavrin-db-%1").arg(++connectionCounter))
{
}

DbConnection::~DbConnection()
{
    if (m_db.isValid()) {
        m_db.close();
        // The handle is released before removeDatabase, because Qt warns when a connection is
        // removed while a QSqlDatabase still refers to it.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool DbConnection::openWith(const QString &options, const QString &databaseName)
{
    // A second open reuses the named connection rather than adding it twice.
    if (m_db.isValid()) {
        m_db.close();
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    }
    m_db.setConnectOptions(options);
    m_db.setDatabaseName(databaseName);
    if (!m_db.open())
        return false;
    // SQLite opens any file; the first read tells whether it is a database.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("PRAGMA schema_version"))) {
        // The probe query is released before the close, so no query stays active on the closed
        // connection.
        probe = QSqlQuery();
        m_db.close();
        return false;
    }
    return true;
}

bool DbConnection::createDatabaseFile()
{
    if (m_file.isNull())
        return false;
    // An existing file is refused, so it is never treated as a new database; the plain open that
    // follows may create the file.
    if (m_file.exists())
        return false;
    return openWith(QString(), m_file.absolutePath());
}

bool DbConnection::connect()
{
    if (m_file.isNull() || !m_file.exists() || m_file.isFolder())
        return false;
    // With mode=rw SQLite opens read-write without creating a file, so a file removed after the
    // exists check is not made anew. The fully encoded form keeps spaces and other characters in
    // the path from breaking the URI.
    const QString uri = QUrl::fromLocalFile(m_file.absolutePath()).toString(QUrl::FullyEncoded)
                        + QStringLiteral("?mode=rw");
    return openWith(QStringLiteral("QSQLITE_OPEN_URI"), uri);
}

bool DbConnection::isConnected() const
{
    return m_db.isValid() && m_db.isOpen();
}

void DbConnection::sqlExecute(const QString &statement)
{
    if (!isConnected())
        return;
    QSqlQuery query(m_db);
    query.exec(statement);
}

std::optional<DbRows> DbConnection::sqlSelect(const QString &statement)
{
    if (!isConnected())
        return std::nullopt;
    QSqlQuery query(m_db);
    if (!query.exec(statement))
        return std::nullopt;
    // Only the first row is fetched. DbRows uses hasRow to decide whether the record's values
    // count.
    const bool hasRow = query.next();
    return DbRows(query.record(), hasRow);
}

void DbConnection::insertRecord(const QString &table, const DbNewRow &row)
{
    // An empty row is skipped, since an INSERT with no columns is not valid SQL.
    if (!isConnected() || row.values().isEmpty())
        return;
    QStringList columns;
    QStringList placeholders;
    for (const auto &value : row.values()) {
        columns << quotedIdentifier(value.first);
        placeholders << QStringLiteral("?");
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedIdentifier(table), columns.join(QLatin1Char(',')),
                           placeholders.join(QLatin1Char(','))));
    // Values are bound in the same order the columns were listed, one for each placeholder.
    for (const auto &value : row.values())
        query.addBindValue(value.second);
    query.exec();
}

void DbConnection::commit()
{
    if (!isConnected())
        return;
    // The program opens its transactions with a plain "BEGIN"; commit what is open.
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("COMMIT"));
}
