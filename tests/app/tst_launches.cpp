// Whole launches against the stand-in maker's site: the install notice and
// the update notice across a first and a later launch.

#include "App.h"
#include "Code.h"
#include "Message.h"
#include "Program.h"
#include "ServiceHosts.h"
#include "StandInServices.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QtTest>

class TestLaunches : public QObject
{
    Q_OBJECT

    StandInServices m_services;

    static QList<Message *> messageWindows()
    {
        QList<Message *> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *message = qobject_cast<Message *>(widget); message && message->isVisible())
                windows << message;
        }
        return windows;
    }

    void launch()
    {
        Program::Startup();
        App::instance()->Event_Open();
        // The launch's update request has been answered once it was recorded
        // and its handler has run.
        QTRY_VERIFY_WITH_TIMEOUT(!m_services.requests("/downloads/tavrin-update.txt").isEmpty(), 5000);
        QTest::qWait(200);
    }

    static void closeMessages()
    {
        for (Message *message : messageWindows())
            delete message;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_services.start(), qPrintable(m_services.errorString()));
        Hosts().maker = m_services.makerHost();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        App::Now = [] { return QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)); };
    }

    void installNoticeOnceAndNewerNoticesShownOnce()
    {
        TempDataHome home;
        RecordingDesktop desktop;
        m_services.setNotice("3\nhttp://example.test/news\nVersion 2 is out.\n");

        // First launch: the install notice goes out, notice 3 is only recorded.
        launch();
        QTRY_COMPARE_WITH_TIMEOUT(m_services.installHits(), 1, 5000);
        QCOMPARE(m_services.requests("/downloads/tavrin-update.txt").at(0).target,
                 QByteArray("/downloads/tavrin-update.txt?source=Tavrin_OSX-v1.0.0.091231235959"));
        QCOMPARE(m_services.requests("/downloads/tavrin-install.txt").at(0).target,
                 QByteArray("/downloads/tavrin-install.txt?Source=Tavrin-OSX"));
        QVERIFY(messageWindows().isEmpty());
        ResetProgramState();
        m_services.clearRequests();

        // Second launch: no install notice; notice 3 is not shown again.
        launch();
        QCOMPARE(m_services.installHits(), 1);
        QCOMPARE(Code::MessageFileID, 3);
        QVERIFY(messageWindows().isEmpty());
        ResetProgramState();
        m_services.clearRequests();

        // Third launch with a newer notice: shown once, in a Message window.
        m_services.setNotice("4\nhttp://example.test/four\nNotice four.\n");
        launch();
        QTRY_COMPARE_WITH_TIMEOUT(messageWindows().size(), 1, 5000);
        Message *message = messageWindows().at(0);
        QCOMPARE(message->efMessage()->toPlainText(), QStringLiteral("Notice four.\n"));
        QCOMPARE(message->URL, QStringLiteral("http://example.test/four"));
        QCOMPARE(m_services.installHits(), 1);
        QVERIFY(desktop.alerts.isEmpty());
        closeMessages();
        ResetProgramState();
    }
};

QTEST_MAIN(TestLaunches)
#include "tst_launches.moc"
