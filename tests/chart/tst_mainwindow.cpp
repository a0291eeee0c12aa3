/*
 * Tests the Main window on its own, with no network: init gives each test a fresh temporary data
 * home and recording desktop, and cleanup resets program state before releasing them, so no test
 * sees another's settings, windows or recorded alerts. makeSettings writes a Settings row into the
 * product folder's database, and storedPosition reads it back. Together they let the position
 * tests compare where a window opens with what it stores on close. The chart-reply tests call the
 * page-received handlers directly with PNG bytes, then inspect the canvas backdrops, the temp
 * files in the product folder and the desktop's recorded events.
 */
#include "Canvas.h"
#include "Code.h"
#include "DbConnection.h"
#include "Main.h"
#include "ServiceHosts.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDataHome> m_home;
    // Recreated in init and released in cleanup, so the alerts, beeps, urls and events it records
    // come only from the current test's windows.
    std::unique_ptr<RecordingDesktop> m_desktop;

    // A product folder with a settings row holding this position.
    void makeSettings(int top, int left)
    {
        QVERIFY(QDir().mkpath(m_home->productFolder()));
        // These globals are set before any window is built, so the windows made afterwards read
        // and write this temporary database.
        Code::AppDataFolder = FileRef::fromAbsolutePath(m_home->productFolder());
        Code::fGlobalDB = Code::AppDataFolder.fileInside(QStringLiteral("Tavrin.rsd"));
        DbConnection db;
        db.setDatabaseFile(Code::fGlobalDB);
        // A second call in the same test finds the file and only connects, so the table and its
        // one row are made once and the Update below rewrites that row.
        if (!Code::fGlobalDB.exists()) {
            QVERIFY(db.createDatabaseFile());
            db.sqlExecute(QStringLiteral("CREATE TABLE Settings (ID integer, LastMessageID integer, "
                                         "BuildNumber varchar, MainTop integer, MainLeft integer, N integer, "
                                         "Future1 varchar, Future2 varchar, Future3 varchar)"));
            // The row starts at 0,0 with N of 30, and the Update that follows sets the position
            // the caller asked for.
            db.sqlExecute(QStringLiteral("INSERT INTO Settings (MainTop, MainLeft, N) VALUES (0, 0, 30)"));
        } else {
            QVERIFY(db.connect());
        }
        // With no WHERE clause this changes every row, and there is only the one row inserted
        // above.
        db.sqlExecute(QStringLiteral("Update Settings Set MainTop=%1, MainLeft=%2").arg(top).arg(left));
    }

    // Returns a null QPoint when the database can't be opened. Otherwise it reads MainLeft as x
    // and MainTop as y, the left-then-top order the tests' expected values use.
    QPoint storedPosition()
    {
        DbConnection db;
        db.setDatabaseFile(Code::fGlobalDB);
        if (!db.connect())
            return {};
        const auto rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
        return QPoint(rows->columnInt(QStringLiteral("MainLeft")), rows->columnInt(QStringLiteral("MainTop")));
    }

    // The image is raw RGB32 in memory, and pngBytes does the PNG encoding when a reply body is
    // needed.
    static QImage pngOfSize(int width, int height, QColor colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    // Encodes through a QBuffer into a byte array, giving a body the page-received handlers can be
    // fed as if it had come over the network.
    static QByteArray pngBytes(const QImage &image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private slots:
    // The help button builds its page address from this host, which is why helpOpensTheProductPage
    // expects maker.test in the opened URLs.
    void initTestCase() { Hosts().maker = QStringLiteral("maker.test"); }

    void init()
    {
        m_home = std::make_unique<TempDataHome>();
        m_desktop = std::make_unique<RecordingDesktop>();
    }

    // Program state is reset first, and the desktop and temporary home are released only after it,
    // in reverse order of creation.
    void cleanup()
    {
        ResetProgramState();
        m_desktop.reset();
        m_home.reset();
    }

    // Each row gives the object name looked up under the central widget, the exact class name, the
    // geometry in central-widget coordinates and a caption. The caption is compared only for
    // buttons, so the empty captions on other rows are never checked.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("cvFractal") << "cvFractal" << "Canvas" << QRect(20, 268, 500, 150) << "";
        QTest::newRow("stStatus") << "stStatus" << "QLabel" << QRect(20, 434, 500, 34) << "";
        QTest::newRow("cvPrice") << "cvPrice" << "Canvas" << QRect(20, 20, 500, 250) << "";
        QTest::newRow("pbHelp") << "pbHelp" << "QPushButton" << QRect(540, 396, 80, 22) << "Help";
        QTest::newRow("pbGraph") << "pbGraph" << "QPushButton" << QRect(540, 133, 80, 22) << "Graph";
        QTest::newRow("efSymbol") << "efSymbol" << "QLineEdit" << QRect(540, 23, 80, 22) << "";
        QTest::newRow("rbDaily") << "rbDaily" << "QRadioButton" << QRect(540, 57, 80, 20) << "Daily";
        QTest::newRow("rbWeekly") << "rbWeekly" << "QRadioButton" << QRect(540, 79, 80, 20) << "Weekly";
        QTest::newRow("rbMonthly") << "rbMonthly" << "QRadioButton" << QRect(540, 101, 80, 20) << "Monthly";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        Main window;
        // findChild searches recursively, so a control may sit at any depth under the central
        // widget.
        QWidget *control = window.centralWidget()->findChild<QWidget *>(name);
        QVERIFY(control);
        // The class name is compared exactly, so a subclass of QLabel or QPushButton would fail
        // its row.
        QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
        QCOMPARE(control->geometry(), geometry);
        // Only QAbstractButton subclasses, here the push and radio buttons, have their text
        // compared.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), caption);
    }

    void designAndOpenState()
    {
        Main *window = Main::DefaultInstance();
        QCOMPARE(Main::DefaultInstance(), window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavrin"));
        QCOMPARE(window->centralWidget()->size(), QSize(640, 480));
        QVERIFY(window->pbGraph()->isDefault());
        QVERIFY(window->rbDaily()->isChecked());
        // Before show the status label is hidden relative to the window. Showing the window makes
        // it visible and sets its text, so the checks after show are about what opening does.
        QVERIFY(!window->stStatus()->isVisibleTo(window));
        QCOMPARE(window->efSymbol()->placeholderText(), QStringLiteral("Symbol"));
        QCOMPARE(window->FetchYahooData()->objectName(), QStringLiteral("FetchYahooData"));

        window->show();
        QVERIFY(window->stStatus()->isVisible());
        QCOMPARE(window->stStatus()->text(), Main::signalExplanation());
        // Opening fills the symbol field with AAPL and leaves the cursor after its four
        // characters.
        QCOMPARE(window->efSymbol()->text(), QStringLiteral("AAPL"));
        QCOMPARE(window->efSymbol()->cursorPosition(), 4);
        // The current, minimum and maximum sizes are all equal, so the window can't be resized.
        QCOMPARE(window->size(), window->minimumSize());
        QCOMPARE(window->size(), window->maximumSize());

        window->efSymbol()->clear();
        QTest::keyClicks(window->efSymbol(), QStringLiteral("spy.b"));
        // Lowercase typed into the field is shown in uppercase, and the dot passes through
        // unchanged.
        QCOMPARE(window->efSymbol()->text(), QStringLiteral("SPY.B"));

        // The three radio buttons are exclusive: checking Weekly unchecks Daily.
        window->rbWeekly()->setChecked(true);
        QVERIFY(!window->rbDaily()->isChecked());
    }

    void tabOrder()
    {
        Main window;
        QWidget *expected[] = {window.efSymbol(), window.rbDaily(), window.rbWeekly(), window.rbMonthly(),
                               window.pbGraph(), window.pbHelp()};
        // This checks five links, from efSymbol through to pbHelp. The bound 6 is the array's
        // length, so adding a widget to expected means changing it.
        for (int i = 0; i + 1 < 6; ++i)
            QCOMPARE(expected[i]->nextInFocusChain(), expected[i + 1]);
        // The canvases and the status label take no focus, so they never break into the chain
        // checked above.
        QCOMPARE(window.cvPrice()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window.cvFractal()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window.stStatus()->focusPolicy(), Qt::NoFocus);
    }

    void opensAtStoredPosition_data()
    {
        QTest::addColumn<int>("storedTop");
        QTest::addColumn<int>("storedLeft");
        // The stored columns are top then left, but expected is a QPoint of left then top. For
        // example, the stored row 300, 250 opens at (250, 300).
        QTest::addColumn<QPoint>("expected"); // left, top
        QTest::newRow("new database") << 100 << 100 << QPoint(100, 100);
        QTest::newRow("stored") << 300 << 250 << QPoint(250, 300);
        // A value below 1 is replaced by 100 on its own axis only: left -40 gives x 100 with y
        // kept at 300, and top 0 gives y 100 with x kept at 80.
        QTest::newRow("left below 1") << 300 << -40 << QPoint(100, 300);
        QTest::newRow("top below 1") << 0 << 80 << QPoint(80, 100);
        QTest::newRow("both below 1") << -5 << 0 << QPoint(100, 100);
        // Where a screen that is gone used to be.
        QTest::newRow("below every screen") << 100000 << 250 << QPoint(100, 100);
        QTest::newRow("right of every screen") << 300 << 100000 << QPoint(100, 100);
        QTest::newRow("off every screen") << 100000 << 100000 << QPoint(100, 100);
        // A place that leaves too little of the window's top edge on the
        // screen; its top 20 rows over 100 pixels of width are enough.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Placing the window at the screen's last pixel leaves one pixel of it on screen, far
        // below the 100 by 20 needed, so it opens at the default 100,100.
        QTest::newRow("one pixel on the screen") << screen.bottom() << screen.right() << QPoint(100, 100);
        // Left at right minus 98 leaves 99 columns of the top edge on screen, one short of 100, so
        // the default is used. Minus 99 leaves exactly 100 columns and is kept.
        QTest::newRow("99 pixels of width") << 300 << screen.right() - 98 << QPoint(100, 100);
        QTest::newRow("100 pixels of width") << 300 << screen.right() - 99 << QPoint(screen.right() - 99, 300);
        QTest::newRow("150 pixels of width") << 300 << screen.right() - 149 << QPoint(screen.right() - 149, 300);
        // In the same way, a top at bottom minus 18 leaves 19 rows of the top edge and is refused,
        // while minus 19 leaves 20 rows and is kept.
        QTest::newRow("19 rows of the top edge") << screen.bottom() - 18 << 200 << QPoint(100, 100);
        QTest::newRow("20 rows of the top edge") << screen.bottom() - 19 << 200 << QPoint(200, screen.bottom() - 19);
    }
    void opensAtStoredPosition()
    {
        QFETCH(int, storedTop);
        QFETCH(int, storedLeft);
        QFETCH(QPoint, expected);
        makeSettings(storedTop, storedLeft);
        auto *window = new Main();
        window->show();
        QCOMPARE(window->pos(), expected);
    }

    // With no product folder or database set up, showing keeps the position given by move and
    // brings no alert.
    void keepsItsPlaceWithoutADatabase()
    {
        auto *window = new Main();
        window->move(33, 44);
        window->show();
        QCOMPARE(window->pos(), QPoint(33, 44));
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    // The stored position is the raw one, -40 included. Only reopening applies the below-1 rule,
    // which turns x into 100 while y stays 250.
    void closingStoresThePosition()
    {
        makeSettings(100, 100);
        auto *window = new Main();
        window->show();
        window->move(-40, 250);
        window->close();
        QCOMPARE(storedPosition(), QPoint(-40, 250));
        auto *next = new Main();
        next->show();
        QCOMPARE(next->pos(), QPoint(100, 250));
    }

    void closingAtTopZeroStoresNothing()
    {
        // Closing at top 0 leaves the stored row as makeSettings wrote it, so the check expects
        // (300, 120) and not the moved (200, 0).
        makeSettings(120, 300);
        auto *window = new Main();
        window->show();
        window->move(200, 0);
        window->close();
        QCOMPARE(storedPosition(), QPoint(300, 120));
    }

    // Each close writes its own position, so first, closed last at (80, 200), overwrites what
    // second stored at (300, 50).
    void theLastWindowClosedWins()
    {
        makeSettings(100, 100);
        auto *first = new Main();
        auto *second = new Main();
        first->show();
        second->show();
        QCOMPARE(second->pos(), first->pos()); // both at the stored place
        first->move(80, 200);
        second->move(300, 50);
        second->close();
        first->close();
        QCOMPARE(storedPosition(), QPoint(80, 200));
    }

    // Finish picks the status text from SparseData alone: true gives the not-enough-data line, and
    // false gives the signal explanation.
    void finishShowsTheFinalText()
    {
        Main window;
        window.show();
        window.SparseData = true;
        window.Finish();
        QCOMPARE(window.stStatus()->text(), QStringLiteral("There may not be enough data to plot the FDI."));
        window.SparseData = false;
        window.Finish();
        QCOMPARE(window.stStatus()->text(), Main::signalExplanation());
    }

    // Each click opens the product page once, so two clicks record two identical URLs. The symbol
    // field and the status are left as they were.
    void helpOpensTheProductPage()
    {
        Main window;
        window.show();
        window.efSymbol()->setText(QStringLiteral("MSFT"));
        window.pbHelp()->click();
        window.pbHelp()->click();
        QCOMPARE(m_desktop->urls, (QStringList{QStringLiteral("http://maker.test/tavrin"),
                                               QStringLiteral("http://maker.test/tavrin")}));
        QCOMPARE(window.efSymbol()->text(), QStringLiteral("MSFT"));
        QCOMPARE(window.stStatus()->text(), Main::signalExplanation());
    }

    // One canvas gets a white backdrop and the other none, so the frame is shown to be drawn
    // either way.
    void canvasesPaintAFrame()
    {
        Main window;
        window.show();
        window.cvPrice()->setBackdrop(pngOfSize(500, 250, Qt::white));
        for (Canvas *canvas : {window.cvPrice(), window.cvFractal()}) {
            const QImage shot = canvas->grab().toImage();
            const int w = shot.width() - 1;
            const int h = shot.height() - 1;
            // The four corners and the middle of the top edge must be black, while the centre and
            // the pixel at (1,1) must not, so the black frame is one pixel wide.
            for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, 0)})
                QCOMPARE(shot.pixelColor(corner), QColor(Qt::black));
            QVERIFY(shot.pixelColor(w / 2, h / 2) != QColor(Qt::black));
            QVERIFY(shot.pixelColor(1, 1) != QColor(Qt::black));
        }
    }

    void chartRepliesBecomeBackdrops()
    {
        makeSettings(100, 100);
        Main window;
        window.show();
        // The FDI reply may come first.
        window.FetchFractalChart_PageReceived({}, 200, {}, pngBytes(pngOfSize(500, 150, Qt::red)));
        window.FetchPriceChart_PageReceived({}, 200, {}, pngBytes(pngOfSize(500, 250, Qt::green)));
        QCOMPARE(window.cvFractal()->backdrop().size(), QSize(500, 150));
        QCOMPARE(window.cvFractal()->backdrop().pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(window.cvPrice()->backdrop().size(), QSize(500, 250));
        // The handler writes the image through temp.png and removes it afterwards, so nothing is
        // left in the product folder.
        QVERIFY(!QFile::exists(m_home->productFolder() + QStringLiteral("/temp.png")));
        QVERIFY(m_desktop->events.isEmpty());
    }

    // A stale temp.png far larger than the new image is replaced rather than appended to or read
    // back. The backdrop comes out as the new 500x250 image and the file is gone afterwards.
    void aLeftoverTempPngIsReplaced()
    {
        makeSettings(100, 100);
        QFile leftover(m_home->productFolder() + QStringLiteral("/temp.png"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write(QByteArray(100000, 'x'));
        leftover.close();
        Main window;
        window.FetchPriceChart_PageReceived({}, 200, {}, pngBytes(pngOfSize(500, 250, Qt::green)));
        QCOMPARE(window.cvPrice()->backdrop().size(), QSize(500, 250));
        QVERIFY(!leftover.exists());
    }

    // A 400 reply with an HTML body clears the existing green backdrop instead of keeping it, and
    // leaves no file, alert or beep.
    void aReplyThatIsNoImageLeavesOnlyTheFrame()
    {
        makeSettings(100, 100);
        Main window;
        window.cvPrice()->setBackdrop(pngOfSize(500, 250, Qt::green));
        window.FetchPriceChart_PageReceived({}, 400, {}, QByteArray("<html>Bad request</html>"));
        QVERIFY(window.cvPrice()->backdrop().isNull());
        QVERIFY(!QFile::exists(m_home->productFolder() + QStringLiteral("/temp.png")));
        QVERIFY(m_desktop->events.isEmpty());
    }

    void aReplyWithoutTheProductFolder()
    {
        // AppDataFolder points at a folder that is never created. The handler must not create it:
        // it beeps, alerts once and keeps the earlier blue backdrop.
        Code::AppDataFolder = FileRef::fromAbsolutePath(m_home->productFolder()); // never made
        Main window;
        const QImage before = pngOfSize(500, 150, Qt::blue);
        window.cvFractal()->setBackdrop(before);
        window.FetchFractalChart_PageReceived({}, 200, {}, pngBytes(pngOfSize(500, 150, Qt::red)));
        QCOMPARE(m_desktop->events,
                 (QStringList{QStringLiteral("beep"),
                              QStringLiteral("alert:Couldn't create temporary chart file in application data folder.")}));
        QCOMPARE(window.cvFractal()->backdrop(), before);
        QVERIFY(!QDir(m_home->productFolder()).exists());
    }

    void aTempPngThatCannotBeWritten()
    {
        makeSettings(100, 100);
        // A directory named temp.png makes opening the file fail, so the alert names the handler
        // and the backdrop stays null.
        QVERIFY(QDir().mkpath(m_home->productFolder() + QStringLiteral("/temp.png"))); // a folder in the way
        Main window;
        window.FetchPriceChart_PageReceived({}, 200, {}, pngBytes(pngOfSize(500, 250, Qt::green)));
        QCOMPARE(m_desktop->alerts, QStringList{QStringLiteral("FetchPriceChart.PageReceived couldn't open file.")});
        QVERIFY(window.cvPrice()->backdrop().isNull());
    }

    // Whatever stands at a temporary file's name is removed, never written
    // through or waited on; a folder there stays and brings the I/O alert.
    void temporaryFilesAreMadeNew_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("kind");
        // Three handlers by five kinds gives fifteen rows, each named after its handler and kind.
        for (const char *handler : {"FetchYahooData", "FetchPriceChart", "FetchFractalChart"}) {
            for (const char *kind : {"link to a file", "dangling link", "link to a folder", "FIFO", "folder"})
                QTest::addRow("%s, %s", handler, kind) << QString::fromLatin1(handler) << QString::fromLatin1(kind);
        }
    }
    void temporaryFilesAreMadeNew()
    {
        QFETCH(QString, handler);
        QFETCH(QString, kind);
        makeSettings(100, 100);
        Code::N = 30;
        const bool priceHistory = handler == QLatin1String("FetchYahooData");
        // FetchYahooData writes through temp.txt, while both chart handlers write through
        // temp.png.
        const QString temp = m_home->productFolder() + QLatin1Char('/')
                             + (priceHistory ? QStringLiteral("temp.txt") : QStringLiteral("temp.png"));
        QTemporaryDir outside;
        // plantAt puts the given kind of entry at the temp path, with any link pointing into
        // outside, so a write that followed a link would show up there.
        QVERIFY(plantAt(temp, kind, outside.path()));

        Main window;
        // A one-entry series is set beforehand, so the checks can tell whether the reply replaced
        // it.
        window.DateArray = {QStringLiteral("earlier")};
        window.PriceArray = {1.0};
        Canvas *canvas = handler == QLatin1String("FetchFractalChart") ? window.cvFractal() : window.cvPrice();
        const QSize size = canvas == window.cvPrice() ? QSize(500, 250) : QSize(500, 150);
        const QImage before = pngOfSize(size.width(), size.height(), Qt::blue);
        canvas->setBackdrop(before);
        {
            // If the handler blocks opening a FIFO, the unblocker frees it and intervened() turns
            // true, failing the row instead of hanging the test.
            FifoUnblocker unblocker(temp);
            if (priceHistory)
                window.FetchYahooData_PageReceived({}, 200, {},
                                                   "Date,Open,High,Low,Close,Volume,Adj Close\n"
                                                   "2011-03-04,1,2,3,4,5,10.5\n");
            else if (canvas == window.cvPrice())
                window.FetchPriceChart_PageReceived({}, 200, {}, pngBytes(pngOfSize(500, 250, Qt::green)));
            else
                window.FetchFractalChart_PageReceived({}, 200, {}, pngBytes(pngOfSize(500, 150, Qt::green)));
            unblocker.stop();
            QVERIFY2(!unblocker.intervened(), "the handler blocked on a FIFO");
        }

        QVERIFY(outsideUntouched(outside.path()));
        // A folder stays where it is, so the handler gives only its I/O alert with no beep. The
        // earlier dates and backdrop are kept, and the price-history status stops at Saving
        // data....
        if (kind == QLatin1String("folder")) {
            QCOMPARE(m_desktop->alerts, QStringList{handler + QStringLiteral(".PageReceived couldn't open file.")});
            QCOMPARE(m_desktop->beeps, 0);
            QVERIFY(QFileInfo(temp).isDir());
            QCOMPARE(window.DateArray, QStringList{QStringLiteral("earlier")});
            QCOMPARE(canvas->backdrop(), before);
            if (priceHistory)
                QCOMPARE(window.stStatus()->text(), QStringLiteral("Saving data..."));
        } else {
            QCOMPARE(m_desktop->events, QStringList());
            QVERIFY(!QFileInfo::exists(temp));
            QVERIFY(!QFileInfo(temp).isSymLink());
            if (priceHistory) {
                QCOMPARE(window.DateArray, QStringList{QStringLiteral("2011-03-04")});
                QCOMPARE(window.PriceArray, std::vector<double>{10.5});
            } else {
                QCOMPARE(canvas->backdrop().size(), size);
                QCOMPARE(canvas->backdrop().pixelColor(10, 10), QColor(Qt::green));
            }
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
