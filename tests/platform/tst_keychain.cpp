#include "platform/Keychain.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <thread>

using namespace qs;

class TestKeychain : public QObject {
    Q_OBJECT

    static bool containsInAnyFile(const QString &root, const QByteArray &needle)
    {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
                return true;
        }
        return false;
    }

private slots:
    // A private session bus without service activation, so that no keyring
    // starts unless a test starts one. Qt connects to the session bus once per
    // process, so it is chosen before anything uses it.
    void initTestCase()
    {
        m_savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_busWasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(m_busDir.isValid());
        const QString socket = m_busDir.path() + "/bus";
        const QString address = "unix:path=" + socket;
        const QString dbus = QStandardPaths::findExecutable("dbus-daemon");
        if (!dbus.isEmpty()) {
            QFile config(m_busDir.path() + "/session.conf");
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>" + address.toUtf8() + "</listen>"
                         "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                         "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
            m_bus = std::make_unique<QProcess>();
            m_bus->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_bus->start(dbus, {"--nofork", "--config-file=" + config.fileName()});
            QVERIFY(m_bus->waitForStarted());
            QVERIFY(test::waitUntil([&] { return QFileInfo::exists(socket); }, 10000));
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(address));
    }
    void cleanupTestCase()
    {
        if (m_bus) {
            // libsecret's GLib bus connection raises SIGTERM in this process
            // when its bus goes away, as it does here on purpose.
            std::signal(SIGTERM, SIG_IGN);
            m_bus->terminate();
            if (!m_bus->waitForFinished(3000))
                m_bus->kill();
            m_bus->waitForFinished(1000);
        }
        if (m_busWasSet)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_savedBus);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void init() { m_home = std::make_unique<test::TestHome>(); }
    void cleanup()
    {
        Keychain::useMemoryBackendForTesting();
        m_home.reset();
    }

    void memoryBackendItems()
    {
        QCOMPARE(Keychain::backend(), Keychain::Backend::Memory);
        const QString s = Keychain::Service;

        auto none = Keychain::read(s, "authToken");
        QVERIFY(none.ok());
        QVERIFY(!none->has_value());

        const QByteArray token("eyJ\0binary", 10);
        QVERIFY(Keychain::write(s, "authToken", token).ok());
        QCOMPARE(Keychain::read(s, "authToken")->value(), token);
        QVERIFY(Keychain::write(s, "authToken", "replaced").ok());
        QCOMPARE(Keychain::read(s, "authToken")->value(), QByteArray("replaced"));

        // Items are keyed by service and account together.
        QVERIFY(!Keychain::read(s, "deviceSession")->has_value());
        QVERIFY(!Keychain::read("Other", "authToken")->has_value());

        // An empty secret is an item, not the absence of one.
        QVERIFY(Keychain::write(s, "deviceSession", QByteArray()).ok());
        auto empty = Keychain::read(s, "deviceSession");
        QVERIFY(empty->has_value());
        QVERIFY(empty->value().isEmpty());

        QVERIFY(Keychain::remove(s, "authToken").ok());
        QVERIFY(!Keychain::read(s, "authToken")->has_value());
        QVERIFY(Keychain::remove(s, "authToken").ok());
        QVERIFY(Keychain::read(s, "deviceSession")->has_value());
    }

    void unavailableIsNeverNoItem()
    {
        const QString s = Keychain::Service;
        QVERIFY(Keychain::write(s, "authToken", "t").ok());
        Keychain::setMemoryBackendUnavailableForTesting(true);

        auto read = Keychain::read(s, "authToken");
        QVERIFY(!read.ok());
        QCOMPARE(read.error().domain, KeychainError::Domain);
        QCOMPARE(read.error().code, int(KeychainError::Unavailable));
        QVERIFY(!Keychain::read(s, "never-written").ok());
        QVERIFY(!Keychain::write(s, "authToken", "new").ok());
        QVERIFY(!Keychain::remove(s, "authToken").ok());

        Keychain::setMemoryBackendUnavailableForTesting(false);
        QCOMPARE(Keychain::read(s, "authToken")->value(), QByteArray("t"));
    }

    void eachTestHomeStartsEmpty()
    {
        QVERIFY(Keychain::write(Keychain::Service, "authToken", "leftover").ok());
        m_home.reset();
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(!Keychain::read(Keychain::Service, "authToken")->has_value());
    }

    void callsFromOtherThreads()
    {
        std::thread writer([] {
            for (int i = 0; i < 200; ++i)
                (void)Keychain::write(Keychain::Service, QStringLiteral("item%1").arg(i % 7), QByteArray::number(i));
        });
        for (int i = 0; i < 200; ++i)
            QVERIFY(Keychain::read(Keychain::Service, QStringLiteral("item%1").arg(i % 7)).ok());
        writer.join();
        QCOMPARE(Keychain::read(Keychain::Service, "item3")->value(), QByteArray("199"));
    }

    // The real Secret Service path on a machine without one: secrets stay in
    // memory for the run, reads of unknown items are errors, nothing is
    // written to disk. Runs before any keyring daemon is started on the bus.
    void missingSecretServiceKeepsSecretsInMemoryOnly()
    {
        Keychain::useSecretServiceForTesting();
        QCOMPARE(Keychain::backend(), Keychain::Backend::SecretService);
        const QString s = Keychain::Service;
        const QByteArray secret("very-secret-session-token-123");

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no Secret Service"));
        auto before = Keychain::read(s, "authToken");
        QVERIFY(!before.ok());
        QCOMPARE(before.error().code, int(KeychainError::Unavailable));

        QVERIFY(Keychain::write(s, "authToken", secret).ok());
        QCOMPARE(Keychain::read(s, "authToken")->value(), secret);
        QVERIFY(Keychain::remove(s, "authToken").ok());
        QVERIFY(!Keychain::read(s, "authToken").ok());

        QVERIFY(Keychain::write(s, "deviceSession", secret).ok());
        QVERIFY(!containsInAnyFile(m_home->path(), secret));
    }

    // Against a real Secret Service (gnome-keyring on a private bus).
    void secretServiceItems()
    {
        if (!m_bus)
            QSKIP("dbus-daemon is not installed");
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        if (daemon.isEmpty())
            QSKIP("gnome-keyring-daemon is not installed");

        QProcess keyring;
        keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
        QVERIFY(keyring.waitForStarted());
        auto stop = qScopeGuard([&] {
            keyring.terminate();
            if (!keyring.waitForFinished(3000))
                keyring.kill();
            keyring.waitForFinished(1000);
        });
        keyring.write("test-keyring-password");
        keyring.closeWriteChannel();
        QVERIFY(test::waitUntil([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets").value();
        }, 10000));

        Keychain::useSecretServiceForTesting();
        const QString s = Keychain::Service;
        const QString account = "authToken." + QString::number(QCoreApplication::applicationPid());
        const QByteArray secret = QByteArray("tok\0en", 6) + "-with-binary-\xff-bytes";

        auto none = Keychain::read(s, account);
        QVERIFY2(none.ok(), qPrintable(none.ok() ? QString() : none.error().description));
        QVERIFY(!none->has_value());

        QVERIFY(Keychain::write(s, account, "first").ok());
        QVERIFY(Keychain::write(s, account, secret).ok());
        auto read = Keychain::read(s, account);
        QVERIFY(read.ok() && read->has_value());
        QCOMPARE(read->value(), secret);
        QVERIFY(!Keychain::read("OtherService", account)->has_value());

        // The keyring holds it encrypted: no file shows the secret.
        QVERIFY(!containsInAnyFile(m_home->path(), secret));

        // Calls from another thread take the same path.
        Result<std::optional<QByteArray>> fromThread = Error();
        std::thread reader([&] { fromThread = Keychain::read(s, account); });
        reader.join();
        QVERIFY(fromThread.ok());
        QCOMPARE(fromThread->value_or(QByteArray()), secret);

        QVERIFY(Keychain::remove(s, account).ok());
        QVERIFY(!Keychain::read(s, account)->has_value());
        QVERIFY(Keychain::remove(s, account).ok());
    }

private:
    std::unique_ptr<test::TestHome> m_home;
    QTemporaryDir m_busDir;
    std::unique_ptr<QProcess> m_bus;
    QByteArray m_savedBus;
    bool m_busWasSet = false;
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
