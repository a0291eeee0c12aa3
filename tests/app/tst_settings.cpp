/*
 * Tests the Settings window that the App's settings command opens: its control layout, loading N
 * into the field, and Save being enabled by edits. It also covers saving to Code::N and the
 * database, the digit filter, alerts when the database is gone, reuse of an open window, and a
 * context menu that offers only Copy. init builds a temporary directory, a RecordingDesktop, an
 * App, and a database created with N at 30. cleanup removes any Settings windows before the App is
 * reset and Code::Release runs, then drops the desktop and the directory. Tests reach the window
 * only through openWindow, so it is always the instance the command shows.
 */
#include "App.h"
#include "Code.h"
#include "DbConnection.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Alerts are read back from this in each test; it lives from init to cleanup.
    std::unique_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<App> m_app;

    // Used both to point Code::fGlobalDB at the file and to rename the file away.
    QString databasePath() const { return m_dir->filePath(QStringLiteral("Tavrin.rsd")); }

    // Reads N from the Settings row through its own connection, so a save is checked in the file
    // rather than in Code::N. Gives -1 when there is no database or no row.
    int storedN()
    {
        DbConnection db;
        db.setDatabaseFile(Code::fGlobalDB);
        if (!db.connect())
            return -1;
        const auto rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
        return rows && rows->hasRow() ? rows->columnInt(QStringLiteral("N")) : -1;
    }

    // The window as the menu command shows it.
    Settings *openWindow()
    {
        // Only warns, so a failed command shows up later as a missing or wrong window rather than
        // stopping here.
        if (!m_app->mSettings_Action())
            qWarning("the Settings command did not answer true");
        // The command's window is the default instance, so repeated calls can be compared by
        // pointer.
        return Settings::DefaultInstance();
    }

    static void removeSettingsWindows()
    {
        // Collected first: a window takes its own top-level children (menu
        // popups) with it, which the list of top-level widgets still holds.
        QList<Settings *> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<Settings *>(widget))
                windows << window;
        }
        qDeleteAll(windows);
    }

private slots:
    // A settings database as the first start-up leaves it, with N loaded.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_unique<RecordingDesktop>();
        m_app = std::make_unique<App>();
        Code::fGlobalDB = FileRef::fromAbsolutePath(databasePath());
        // CreateDatabase stores N as 30; Code::N is set to the same value so memory and file agree
        // at the start of every test.
        m_app->CreateDatabase();
        Code::N = 30;
        QCOMPARE(storedN(), 30);
    }

    void cleanup()
    {
        // Windows go before the App, so the next test finds none open.
        removeSettingsWindows();
        m_app.reset();
        Code::Release();
        m_desktop.reset();
        m_dir.reset();
    }

    // Each control is looked up by object name and must have exactly this geometry and text.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("stNote") << "stNote" << QRect(20, 14, 402, 52)
                                << "In the Fractal Dimension Index algorithm, the variable \"N\" determines how many "
                                   "data-points will be used. A setting of 30 works well for stock charts, however "
                                   "you can use a different value.";
        QTest::newRow("StaticText1") << "StaticText1" << QRect(152, 77, 59, 20) << "N = ";
        QTest::newRow("efN") << "efN" << QRect(216, 75, 45, 22) << "30";
        QTest::newRow("pbSave") << "pbSave" << QRect(184, 112, 80, 22) << "Save";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        Settings *window = openWindow();
        QWidget *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        // QLabel, QLineEdit and QPushButton all have a text property, so one lookup serves every
        // row.
        const QVariant shown = control->property("text");
        QCOMPARE(shown.toString(), text);
    }

    void opensWithNAndSaveDisabled()
    {
        // Set after init but before opening, so the field must show 45 from Code::N rather than
        // the stored 30.
        Code::N = 45;
        Settings *window = openWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Settings"));
        // The content below the menu bar.
        QCOMPARE(window->efN()->parentWidget()->size(), QSize(442, 154));
        QCOMPARE(window->efN()->text(), QStringLiteral("45"));
        // 2 is the length of "45": the cursor is placed at the end.
        QCOMPARE(window->efN()->cursorPosition(), 2);
        QVERIFY(!window->pbSave()->isEnabled());
        // The note shows whole, at 11 points where the font allows.
        QLabel *note = window->stNote();
        QVERIFY(note->font().pointSizeF() <= 11);
        QVERIFY(note->font().pointSizeF() >= 7);
        // The height the wrapped note needs at the label's width must fit inside the label, at
        // whatever size in that range the font ended up.
        const QRect needed = QFontMetrics(note->font()).boundingRect(QRect(0, 0, note->width(), 10000),
                                                                     Qt::TextWordWrap, note->text());
        QVERIFY2(needed.height() <= note->height(), qPrintable(QString::number(needed.height())));
        // The window keeps its own connection open.
        QVERIFY(window->db && window->db->isConnected());
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void opensWithoutTheDatabase()
    {
        // With the file renamed away, the window still opens and fills the field from Code::N.
        QVERIFY(QFile::rename(databasePath(), databasePath() + QStringLiteral(".away")));
        Settings *window = openWindow();
        QCOMPARE(m_desktop->alerts, QStringList{QStringLiteral("Can't open Tavrin.rsd database file.")});
        QVERIFY(window->isVisible());
        QCOMPARE(window->efN()->text(), QStringLiteral("30"));
        QVERIFY(!window->pbSave()->isEnabled());
    }

    // Save stays enabled after the text returns to what it was, so it follows any edit rather than
    // a difference from N.
    void anyChangeEnablesSave()
    {
        Settings *window = openWindow();
        QLineEdit *field = window->efN();
        field->setFocus();
        field->end(false);
        QTest::keyClick(field, Qt::Key_5);
        QCOMPARE(field->text(), QStringLiteral("305"));
        QVERIFY(window->pbSave()->isEnabled());
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("30"));
        QVERIFY(window->pbSave()->isEnabled());
    }

    void fieldTakesFiveDigitsAtMost()
    {
        QLineEdit *field = openWindow()->efN();
        field->clear();
        // Letters, the minus and the space are refused and digits stop at five, so only 1, 2, 3, 4
        // and 5 remain.
        QTest::keyClicks(field, QStringLiteral("1a-2 34567"));
        QCOMPARE(field->text(), QStringLiteral("12345"));
    }

    // The text is saved as a number: empty gives 0 and leading zeros are dropped, so "00030" saves
    // as 30.
    void save_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("leading zeros") << "00030" << 30;
        QTest::newRow("five nines") << "99999" << 99999;
    }
    void save()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        Settings *window = openWindow();
        window->efN()->setText(text);
        QVERIFY(window->pbSave()->isEnabled());
        QTest::mouseClick(window->pbSave(), Qt::LeftButton);
        QCOMPARE(Code::N, n);
        QCOMPARE(storedN(), n);
        // The field keeps the text as typed, not the converted number, and the window stays open
        // with Save disabled.
        QCOMPARE(window->efN()->text(), text);
        QVERIFY(!window->pbSave()->isEnabled());
        QVERIFY(window->isVisible());
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void returnPressesSave()
    {
        Settings *window = openWindow();
        window->efN()->setFocus();
        window->efN()->setText(QStringLiteral("45"));
        // Return in the field acts as a press of Save.
        QTest::keyClick(window->efN(), Qt::Key_Return);
        QCOMPARE(storedN(), 45);
        QVERIFY(!window->pbSave()->isEnabled());
    }

    void saveWithoutTheDatabase()
    {
        Settings *window = openWindow();
        // Renamed after the window opened, so only the save itself finds no database.
        QVERIFY(QFile::rename(databasePath(), databasePath() + QStringLiteral(".away")));
        window->efN()->setText(QStringLiteral("45"));
        QTest::mouseClick(window->pbSave(), Qt::LeftButton);
        // Code::N takes the new value even though storing it fails, and Save stays enabled for
        // another try.
        QCOMPARE(Code::N, 45);
        QCOMPARE(m_desktop->alerts,
                 QStringList{QStringLiteral("Settings.pbSave.Action can't connect to Tavrin.rsd database.")});
        QVERIFY(window->pbSave()->isEnabled());
        QVERIFY(QFile::rename(databasePath() + QStringLiteral(".away"), databasePath()));
        // The restored file still holds the 30 from init.
        QCOMPARE(storedN(), 30);
    }

    void shownAgainNotRebuilt()
    {
        Settings *window = openWindow();
        window->efN()->setText(QStringLiteral("307"));
        Code::N = 50;
        // A second command shows the same window with the unsaved 307 kept, not reloaded from the
        // new N.
        QCOMPARE(openWindow(), window);
        QCOMPARE(window->efN()->text(), QStringLiteral("307"));
        QVERIFY(window->pbSave()->isEnabled());

        // A closed window is gone: the next one starts from N again.
        QPointer<Settings> closed = window;
        window->close();
        // Delivers pending deferred deletions now, so the QPointer shows whether closing deleted
        // the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!closed);
        Settings *next = openWindow();
        QCOMPARE(next->efN()->text(), QStringLiteral("50"));
        QVERIFY(!next->pbSave()->isEnabled());
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    // The menu event adds one Copy action to the given menu and answers true. Triggering that
    // action changes neither the field, Save, N nor the stored row.
    void contextMenuOffersCopyThatDoesNothing()
    {
        Settings *window = openWindow();
        window->efN()->setText(QStringLiteral("12"));
        QMenu base;
        QVERIFY(window->Event_ConstructContextualMenu(&base, 5, 7));
        QCOMPARE(base.actions().size(), 1);
        QCOMPARE(base.actions().first()->text(), QStringLiteral("Copy"));
        base.actions().first()->trigger();
        QCOMPARE(window->efN()->text(), QStringLiteral("12"));
        QVERIFY(window->pbSave()->isEnabled());
        QCOMPARE(Code::N, 30);
        QCOMPARE(storedN(), 30);
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    // The window's own menu, "Copy" alone, wherever it is asked for; the
    // field offers no editing menu of its own. Clicks come through the
    // window, as the window system delivers them.
    void contextMenuAnywhereInTheWindow_data()
    {
        QTest::addColumn<QString>("control"); // "" for the window's background
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("fromKeyboard");
        QTest::addColumn<bool>("edited"); // else as opened, Save disabled
        QTest::newRow("N field") << "efN" << QPoint(20, 11) << false << true;
        QTest::newRow("N field, menu key") << "efN" << QPoint(20, 11) << true << true;
        QTest::newRow("N field, as opened") << "efN" << QPoint(20, 11) << false << false;
        QTest::newRow("note") << "stNote" << QPoint(100, 20) << false << true;
        QTest::newRow("N label") << "StaticText1" << QPoint(30, 10) << false << true;
        QTest::newRow("Save button") << "pbSave" << QPoint(40, 11) << false << true;
        QTest::newRow("Save button, disabled") << "pbSave" << QPoint(40, 11) << false << false;
        QTest::newRow("background") << "" << QPoint(5, 100) << false << true;
        QTest::newRow("background, as opened") << "" << QPoint(5, 100) << false << false;
    }
    void contextMenuAnywhereInTheWindow()
    {
        QFETCH(QString, control);
        QFETCH(QPoint, at);
        QFETCH(bool, fromKeyboard);
        QFETCH(bool, edited);
        Settings *window = openWindow();
        const QString text = edited ? QStringLiteral("12") : QStringLiteral("30");
        if (edited)
            window->efN()->setText(text);
        // With the whole field selected and "clip" on the clipboard, a real copy would change the
        // clipboard, and the check below would catch it.
        window->efN()->selectAll();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QWidget *content = window->efN()->parentWidget();
        // An empty control name means the content widget itself, the window's background.
        QWidget *target = control.isEmpty() ? content : content->findChild<QWidget *>(control);
        QVERIFY(target);
        QCOMPARE(window->pbSave()->isEnabled(), edited);

        // Chooses "Copy" when the menu offers only that; closes any other menu.
        QStringList shown;
        bool looked = false;
        // The zero timer runs at the next event processing, when the popup is expected to be the
        // active popup widget; looked records that it ran even if no menu was found.
        QTimer::singleShot(0, this, [&shown, &looked] {
            looked = true;
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                shown << action->text();
            if (shown == QStringList{QStringLiteral("Copy")}) {
                // Down then Return picks the first and only item.
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                // Any other menu is closed so the test can't hang on it; shown then fails the
                // comparison below.
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        if (fromKeyboard) {
            // A keyboard-reason event is sent straight to the target, as the menu key would send
            // it.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
        } else {
            // The right click goes to the window's QWindow at the target's position, so Qt finds
            // the widget under it as for a real click.
            QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, target->mapTo(window, at));
        }
        QTRY_VERIFY(looked);

        QCOMPARE(shown, QStringList{QStringLiteral("Copy")});
        // "clip" still being there proves Copy copied nothing.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
        QCOMPARE(window->efN()->text(), text);
        QCOMPARE(window->pbSave()->isEnabled(), edited);
        QCOMPARE(Code::N, 30);
        QCOMPARE(storedN(), 30);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
