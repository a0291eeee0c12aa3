#pragma once

#include "FileRef.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>
#include <utility>

// The first row of a select; a column of a missing row reads as 0 or "".
class DbRows
{
public:
    explicit DbRows(const QSqlRecord &firstRow, bool hasRow) : m_row(firstRow), m_hasRow(hasRow) {}
    bool hasRow() const { return m_hasRow; }
    int columnInt(const QString &name) const;
    QString columnText(const QString &name) const;

private:
    QSqlRecord m_row;
    bool m_hasRow;
};

// A row built column by column for an insert.
class DbNewRow
{
public:
    void setInt(const QString &column, int value) { m_values.append({column, value}); }
    // Always a text, never NULL: Qt binds a null QString as NULL.
    void setText(const QString &column, const QString &value)
    {
        m_values.append({column, value.isNull() ? QString(QLatin1String("")) : value});
    }
    const QVector<std::pair<QString, QVariant>> &values() const { return m_values; }

private:
    QVector<std::pair<QString, QVariant>> m_values;
};

// One SQLite connection of its own, on a named database file; it goes when the
// object goes. Statement failures are not reported.
class DbConnection
{
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    void setDatabaseFile(const FileRef &file) { m_file = file; }
    const FileRef &databaseFile() const { return m_file; }

    // Makes a new database file; false when it cannot be made.
    bool createDatabaseFile();
    // Succeeds only on an existing file that really is a database.
    bool connect();
    bool isConnected() const;

    void sqlExecute(const QString &statement);
    // Nothing when the statement fails.
    std::optional<DbRows> sqlSelect(const QString &statement);
    void insertRecord(const QString &table, const DbNewRow &row);
    void commit();

private:
    bool openWith(const QString &options, const QString &databaseName);
    FileRef m_file;
    QString m_name;
    QSqlDatabase m_db;
};
