/*
 * Exercises DbConnection on real database files in a temporary folder. A database is created,
 * filled and reopened by a second connection. connect and create must fail where there is no
 * usable file, and repeated connections must leave no named QSqlDatabase connections behind. All
 * tests share one folder, so each picks its own file name.
 */
#include "DbConnection.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

class TestDbConnection : public QObject
{
    Q_OBJECT
private:
    // Removed with the test object after the last test; every test names a different file in it.
    QTemporaryDir m_dir;
    // Only builds the path; the file itself is neither made nor checked.
    FileRef fileNamed(const QString &name) { return FileRef::fromAbsolutePath(m_dir.filePath(name)); }

private slots:
    void createThenConnectInLaterUse()
    {
        const FileRef file = fileNamed(QStringLiteral("a.rsd"));
        {
            DbConnection db;
            db.setDatabaseFile(file);
            QVERIFY(db.createDatabaseFile());
            db.sqlExecute(QStringLiteral("BEGIN"));
            db.sqlExecute(QStringLiteral("CREATE TABLE Settings (ID integer, N integer, Name varchar)"));
            db.commit();
            DbNewRow row;
            row.setInt(QStringLiteral("N"), 30);
            // Both kinds of quote in one value show whether text reaches the table unchanged.
            row.setText(QStringLiteral("Name"), QStringLiteral("it's \"quoted\""));
            db.insertRecord(QStringLiteral("Settings"), row);
            db.commit();
        }
        // The first connection was destroyed at the end of the block, so this one reads only what
        // reached the file.
        DbConnection db;
        db.setDatabaseFile(file);
        QVERIFY(db.connect());
        const auto rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
        QVERIFY(rows && rows->hasRow());
        QCOMPARE(rows->columnInt(QStringLiteral("N")), 30);
        QCOMPARE(rows->columnText(QStringLiteral("Name")), QStringLiteral("it's \"quoted\""));
        // ID was never set on the row, so it reads back as empty text.
        QVERIFY(rows->columnText(QStringLiteral("ID")).isEmpty());
        // A query on a missing table gives a null result rather than rows.
        QVERIFY(!db.sqlSelect(QStringLiteral("Select * from Missing")));
    }

    void connectFailsWithoutADatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing file") << "missing.rsd" << QByteArray();
        QTest::newRow("text file") << "text.rsd" << QByteArray("This is not a database.\n");
    }
    void connectFailsWithoutADatabase()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const FileRef file = fileNamed(name);
        // Empty content stands for the missing-file row, where nothing is written.
        if (!content.isEmpty()) {
            QFile f(file.absolutePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        DbConnection db;
        db.setDatabaseFile(file);
        QVERIFY(!db.connect());
        // Neither made nor changed by the attempt.
        QCOMPARE(file.exists(), !content.isEmpty());
        if (!content.isEmpty()) {
            QFile f(file.absolutePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
    }

    void noFileNamedMeansNoConnection()
    {
        DbConnection db;
        QVERIFY(!db.connect());
        // With no file named, each of these calls fails instead of acting on some default path.
        QVERIFY(!db.createDatabaseFile());
        QVERIFY(!db.sqlSelect(QStringLiteral("Select 1")));
    }

    void createFailsWhereTheFolderIsMissing()
    {
        DbConnection db;
        db.setDatabaseFile(fileNamed(QStringLiteral("missing-folder")).child(QStringLiteral("x.rsd")));
        QVERIFY(!db.createDatabaseFile());
    }

    void connectionsLeaveNothingBehind()
    {
        const FileRef file = fileNamed(QStringLiteral("loop.rsd"));
        {
            DbConnection db;
            db.setDatabaseFile(file);
            QVERIFY(db.createDatabaseFile());
        }
        // Counted after the creating connection is gone, so each of the loop's 200 connections
        // must remove the one it added.
        const int before = int(QSqlDatabase::connectionNames().size());
        for (int i = 0; i < 200; ++i) {
            DbConnection db;
            db.setDatabaseFile(file);
            QVERIFY(db.connect());
        }
        QCOMPARE(int(QSqlDatabase::connectionNames().size()), before);
    }
};

QTEST_GUILESS_MAIN(TestDbConnection)
#include "tst_dbconnection.moc"
