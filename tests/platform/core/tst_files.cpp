/*
 * Tests the file layer: FileRef paths and lookups, the folders StandardFolders finds through the
 * XDG environment variables, TextReader's line splitting and Mac OS Roman decoding, and
 * TextWriter, which only creates files that don't exist yet. Tests that change XDG_DATA_HOME or
 * XDG_DATA_DIRS put back the previous values right after the call under test and before any check,
 * so a failed check can't leave them changed for later tests. Folders and the planted files live
 * in QTemporaryDir objects, which remove them when the test returns.
 */
#include "FileRef.h"
#include "TestFiles.h"
#include "TextFile.h"

#include <QDir>

#include <QTemporaryDir>
#include <QtTest>

class TestFiles : public QObject
{
    Q_OBJECT
private slots:
    void lookUpNeedsAnExistingParent()
    {
        QTemporaryDir dir;
        const FileRef folder = FileRef::fromAbsolutePath(dir.path());
        QVERIFY(folder.isFolder());
        // A folder's absolute path ends with a slash, and the expected paths below depend on it.
        QVERIFY(folder.absolutePath().endsWith(QLatin1Char('/')));
        QVERIFY(!folder.fileInside(QStringLiteral("a.txt")).isNull());
        const FileRef missing = folder.child(QStringLiteral("missing"));
        QVERIFY(!missing.isNull());
        QVERIFY(!missing.exists());
        // A name inside a folder that doesn't exist gives a null FileRef, while the missing folder
        // itself still gets a non-null reference that can be created.
        QVERIFY(missing.fileInside(QStringLiteral("a.txt")).isNull());
        QVERIFY(FileRef::fromAbsolutePath(QStringLiteral("relative/path")).isNull());
        // A name that climbs out of the folder is refused with a null FileRef.
        QVERIFY(folder.fileInside(QStringLiteral("../escape")).isNull());
        QVERIFY(missing.createAsFolder());
        QVERIFY(missing.isFolder());
    }

    void theDataFolderIsMadeWhenMissing()
    {
        QTemporaryDir home;
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        // Neither "fresh" nor anything below it exists yet, so applicationData must create the
        // whole chain before it can report a folder.
        const QString dataHome = home.path() + QStringLiteral("/fresh/.local/share");
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        const FileRef folder = StandardFolders::applicationData();
        qputenv("XDG_DATA_HOME", previous);
        QVERIFY(folder.isFolder());
        QCOMPARE(folder.absolutePath(), dataHome + QLatin1Char('/'));
    }

    void applicationsFolderIsOneThatExists_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        // The user's data folder is tried first, then the system folders in the order
        // XDG_DATA_DIRS lists them; a folder counts only if it has an applications subfolder.
        QTest::newRow("the user's") << QStringList{"home", "a", "b"} << "home";
        QTest::newRow("the first system folder that exists") << QStringList{"b"} << "b";
        QTest::newRow("system folders in order") << QStringList{"a", "b"} << "a";
        // With no applications folder anywhere, the result is a null FileRef rather than a path to
        // a folder that doesn't exist.
        QTest::newRow("none") << QStringList{} << "";
    }
    void applicationsFolderIsOneThatExists()
    {
        // The user's data folder "home" and the system's "a" and "b", each
        // with an applications folder only where the row says so, as on a
        // fresh account.
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir root;
        // The user's data folder always exists; only its applications subfolder depends on the
        // row, so "home" is passed over unless the row lists it.
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("home"))));
        for (const QString &name : existing)
            QVERIFY(QDir().mkpath(root.filePath(name + QStringLiteral("/applications"))));
        const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
        const QByteArray previousDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
        // Colon-separated, with "a" ahead of "b", as in the "system folders in order" row.
        qputenv("XDG_DATA_DIRS", (root.filePath(QStringLiteral("a")) + QLatin1Char(':')
                                  + root.filePath(QStringLiteral("b"))).toLocal8Bit());
        const FileRef folder = StandardFolders::applications();
        qputenv("XDG_DATA_HOME", previousHome);
        qputenv("XDG_DATA_DIRS", previousDirs);
        if (expected.isEmpty()) {
            QVERIFY(folder.isNull());
        } else {
            QVERIFY(folder.isFolder());
            QCOMPARE(folder.absolutePath(), root.filePath(expected + QStringLiteral("/applications/")));
        }
    }

    void readerSplitsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF, final line end") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("no final line end") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        // A final line end adds no empty line, so only the second line end in a row yields "".
        QTest::newRow("extra blank line") << QByteArray("a\nb\n\n") << QStringList{"a", "b", ""};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void readerSplitsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        TextReader reader = TextReader::fromBytes(bytes);
        QStringList read;
        while (!reader.atEnd())
            read << reader.readLine();
        QCOMPARE(read, lines);
        // Reading past the end gives a null string instead of throwing.
        QCOMPARE(reader.readLine(), QString()); // past the end
    }

    void readerDecodesMacRoman()
    {
        // 0x8E is e-acute, 0xA5 a bullet, 0xDB the euro sign in Mac OS Roman.
        TextReader reader = TextReader::fromBytes(QByteArray("caf\x8E \xA5 \xDB"));
        QCOMPARE(reader.readLine(), QStringLiteral("caf\u00E9 \u2022 \u20AC"));
    }

    void writerAndReaderRoundTrip()
    {
        QTemporaryDir dir;
        const FileRef file = FileRef::fromAbsolutePath(dir.filePath(QStringLiteral("data.txt")));
        TextWriter writer = TextWriter::create(file);
        // EncodeMacRoman turns the text into the bytes the writer takes, and the reader decodes
        // the e-acute back.
        writer.write(EncodeMacRoman(QStringLiteral("2009-03-05\t27.83\t1.2893\n")));
        writer.write(EncodeMacRoman(QStringLiteral("caf\u00E9\n")));
        writer.close();
        TextReader reader = TextReader::open(file);
        QCOMPARE(reader.readLine(), QStringLiteral("2009-03-05\t27.83\t1.2893"));
        QCOMPARE(reader.readLine(), QStringLiteral("caf\u00E9"));
        QVERIFY(reader.atEnd());
    }

    void openingAMissingFileRaises()
    {
        QTemporaryDir dir;
        const FileRef missing = FileRef::fromAbsolutePath(dir.filePath(QStringLiteral("none.txt")));
        // A missing file, a null reference and a path that names a folder each raise IoError.
        QVERIFY_THROWS_EXCEPTION(IoError, TextReader::open(missing));
        QVERIFY_THROWS_EXCEPTION(IoError, TextReader::open(FileRef()));
        QVERIFY_THROWS_EXCEPTION(IoError, TextWriter::create(FileRef::fromAbsolutePath(dir.path())));
    }

    // Whatever stands at the name makes the writer fail rather than write
    // through it; removing it as a file clears the way unless it is a folder.
    void writerCreatesOnlyNewFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removable");
        QTest::newRow("file") << "file" << true;
        QTest::newRow("link to a file") << "link to a file" << true;
        QTest::newRow("dangling link") << "dangling link" << true;
        QTest::newRow("link to a folder") << "link to a folder" << true;
        QTest::newRow("FIFO") << "FIFO" << true;
        QTest::newRow("folder") << "folder" << false;
    }
    void writerCreatesOnlyNewFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removable);
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString path = dir.filePath(QStringLiteral("temp.png"));
        // plantAt puts the row's kind of object at the path; links point into the "outside"
        // folder, which lets the last check catch a write that followed a link.
        QVERIFY(plantAt(path, kind, outside.path()));
        const FileRef file = FileRef::fromAbsolutePath(path);
        {
            FifoUnblocker unblocker(path);
            // For the FIFO row an open could wait for a reader forever; the unblocker reports
            // through intervened() whether it had to step in, and that must not have happened.
            QVERIFY_THROWS_EXCEPTION(IoError, TextWriter::create(file));
            unblocker.stop();
            QVERIFY2(!unblocker.intervened(), "the writer blocked on a FIFO");
        }
        if (kind == QLatin1String("file")) {
            QFile leftover(path);
            QVERIFY(leftover.open(QIODevice::ReadOnly));
            // Content that was already there stays as planted, so the failed create didn't
            // truncate it.
            QCOMPARE(leftover.readAll(), QByteArray("left over\n"));
        }

        // removeFile succeeds for every kind except a folder, and afterwards no link remains at
        // the path, since the link itself was removed and not its target.
        QCOMPARE(file.removeFile(), removable);
        QCOMPARE(QFileInfo(path).isDir(), !removable);
        QVERIFY(!QFileInfo(path).isSymLink());
        if (removable) {
            TextWriter writer = TextWriter::create(file);
            // With the way clear, the same create that failed before now succeeds and writes a new
            // file.
            writer.write("new\n");
            writer.close();
            QCOMPARE(TextReader::open(file).readLine(), QStringLiteral("new"));
        } else {
            QVERIFY_THROWS_EXCEPTION(IoError, TextWriter::create(file));
        }
        QVERIFY(outsideUntouched(outside.path()));
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
