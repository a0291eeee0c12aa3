// The HTTPS client trusts the CAs of the system's store, with or without an
// extra CA of its own. Run through with_ca_in_system_store.sh, which puts
// TAVRIN_SYSTEM_CA_FILE into the store as update-ca-certificates would.

#include "HttpClient.h"
#include "ScriptedServer.h"
#include "StandInServices.h"

#include <QSignalSpy>
#include <QtTest>

class TestSystemTrust : public QObject
{
    Q_OBJECT

    // Whether client gets a whole reply from a loopback server with that
    // certificate.
    static bool heard(HttpsClient &client, const char *certFile, const char *keyFile)
    {
        ScriptedServer server;
        server.prefix = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
        server.certFile = QString::fromLocal8Bit(certFile);
        server.keyFile = QString::fromLocal8Bit(keyFile);
        if (!server.start())
            return false;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(server.url());
        return ended.wait(10000) && received.count() == 1 && received.at(0).at(3).toByteArray() == "ok";
    }

private slots:
    void initTestCase()
    {
        const QList<QSslCertificate> ca = QSslCertificate::fromPath(QStringLiteral(TAVRIN_SYSTEM_CA_FILE));
        QVERIFY(!ca.isEmpty());
        QVERIFY2(QSslConfiguration::systemCaCertificates().contains(ca.first()),
                 "the test CA is not in the system's store: run the test through with_ca_in_system_store.sh");
    }

    void theSystemsCasAreTrusted_data()
    {
        QTest::addColumn<bool>("extraCa");
        QTest::newRow("no extra CA") << false;
        QTest::newRow("an extra CA") << true;
    }
    void theSystemsCasAreTrusted()
    {
        QFETCH(bool, extraCa);
        HttpsClient client;
        if (extraCa)
            QVERIFY(client.addExtraCaFile(QStringLiteral(TAVRIN_SERVICES_CA_FILE)));
        QVERIFY(heard(client, TAVRIN_SYSTEM_SERVER_CERT_FILE, TAVRIN_SYSTEM_SERVER_KEY_FILE));
        QCOMPARE(heard(client, TAVRIN_SERVICES_CERT_FILE, TAVRIN_SERVICES_KEY_FILE), extraCa);
        // Trust is still checked.
        QVERIFY(!heard(client, TAVRIN_UNTRUSTED_CERT_FILE, TAVRIN_UNTRUSTED_KEY_FILE));
        QVERIFY(!heard(client, TAVRIN_OTHER_HOST_CERT_FILE, TAVRIN_OTHER_HOST_KEY_FILE));
    }
};

QTEST_GUILESS_MAIN(TestSystemTrust)
#include "tst_systemtrust.moc"
