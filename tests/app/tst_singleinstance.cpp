#include "app/SingleInstance.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QLocalSocket>
#include <QTest>

using namespace qs;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void argumentsBecomeOpenRequests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("relative file") << QStringList{QStringLiteral("round.flow")}
                                       << QStringList{QStringLiteral("file:///work/round.flow")};
        QTest::newRow("absolute file") << QStringList{QStringLiteral("/a/b.flow")}
                                       << QStringList{QStringLiteral("file:///a/b.flow")};
        QTest::newRow("file url") << QStringList{QStringLiteral("file:///a/b%20c.flow")}
                                  << QStringList{QStringLiteral("file:///a/b%20c.flow")};
        QTest::newRow("collaboration link") << QStringList{QStringLiteral("ridororazu://collaborate/x")}
                                            << QStringList{QStringLiteral("ridororazu://collaborate/x")};
        // The scheme is matched exactly, letter case included.
        QTest::newRow("scheme in capitals") << QStringList{QStringLiteral("RIDORORAZU://collaborate/x")}
                                            << QStringList{};
        QTest::newRow("web link and option") << QStringList{QStringLiteral("https://example.com"), QStringLiteral("--x")}
                                             << QStringList{};
    }

    void argumentsBecomeOpenRequests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, requests);
        QStringList got;
        for (const QUrl &url : SingleInstance::openRequestsFromArguments(arguments, QStringLiteral("/work")))
            got.append(QString::fromUtf8(url.toEncoded()));
        QCOMPARE(got, requests);
    }

    void secondLaunchHandsItsRequestsToTheFirst()
    {
        // GIVEN a running instance
        test::TestHome home;
        const QString name = QStringLiteral("quillstone-test-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(name);
        QList<QUrl> opened;
        int activations = 0;
        connect(&first, &SingleInstance::openRequested, this, [&](const QUrl &url) { opened.append(url); });
        connect(&first, &SingleInstance::activationRequested, this, [&] { ++activations; });
        QVERIFY(first.claimOrForward({}));
        QVERIFY(first.isListening());

        // WHEN another launch starts with a file and a link
        SingleInstance second(name);
        const QList<QUrl> requests{QUrl::fromLocalFile(QStringLiteral("/tmp/a.flow")),
                                   QUrl(QStringLiteral("ridororazu://collaborate/abc"))};
        QVERIFY(!second.claimOrForward(requests));

        // THEN the first receives both, in order, and comes forward
        QVERIFY(test::waitUntil([&] { return opened.size() == 2 && activations == 1; }));
        QCOMPARE(opened, requests);
        QVERIFY(!second.isListening());
    }

    void otherSchemesAndOversizedMessagesAreRefused()
    {
        test::TestHome home;
        const QString name = QStringLiteral("quillstone-test-b-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(name);
        QList<QUrl> opened;
        connect(&first, &SingleInstance::openRequested, this, [&](const QUrl &url) { opened.append(url); });
        QVERIFY(first.claimOrForward({}));

        QLocalSocket client;
        client.connectToServer(name);
        QVERIFY(client.waitForConnected(2000));
        client.write("https://example.com/x\nfile:///tmp/ok.flow\n");
        client.write(QByteArray(SingleInstance::maxMessageBytes + 10, 'a'));
        client.write("\nfile:///tmp/late.flow\n");
        client.flush();
        QVERIFY(test::waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("file:///tmp/ok.flow"))});
    }

    void staleSocketOfADeadInstanceIsReplaced()
    {
        test::TestHome home;
        const QString name = QStringLiteral("quillstone-test-c-%1").arg(QCoreApplication::applicationPid());
        {
            SingleInstance gone(name);
            QVERIFY(gone.claimOrForward({}));
        }
        SingleInstance next(name);
        QVERIFY(next.claimOrForward({}));
        QVERIFY(next.isListening());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
