#include "platform/UserDefaults.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <thread>
#include <vector>

using namespace qs;

class TestUserDefaults : public QObject {
    Q_OBJECT
private slots:
    void init();

    void valuesSurviveRestart_data();
    void valuesSurviveRestart();
    void typedGetters_data();
    void typedGetters();
    void keysRemoveAndChangeSignal();
    void refusesUnsupportedValues();
    void corruptFileIsMovedAsideNotOverwritten_data();
    void corruptFileIsMovedAsideNotOverwritten();
    void unreadableEntryIsKept();
    void failedWriteIsReported();
    void standardFollowsXdgConfigHome();
    void concurrentWritersLoseNothing();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("cfg/UserDefaults.json")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUserDefaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUserDefaults::valuesSurviveRestart_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("readBack");

    const QDateTime when(QDate(2025, 3, 14), QTime(15, 9, 26, 535), Qt::UTC);
    QVariantMap tricky{{QStringLiteral("$data"), QStringLiteral("not bytes")},
                       {QStringLiteral("nested"), QVariantList{1, QByteArray("\x00\x01", 2)}}};

    QTest::newRow("bool") << "showRowNumbers" << QVariant(true) << QVariant(true);
    QTest::newRow("int widens") << "autoSaveInterval" << QVariant(10) << QVariant(qint64(10));
    QTest::newRow("huge unsigned") << "big" << QVariant(quint64(18446744073709551615ull))
                                   << QVariant(quint64(18446744073709551615ull));
    QTest::newRow("double") << "fontSize" << QVariant(14.5) << QVariant(14.5);
    QTest::newRow("dotted key") << "quillstone.ai.editMode" << QVariant(QStringLiteral("review")) << QVariant(QStringLiteral("review"));
    QTest::newRow("slash key with uid") << "quillstone.team/hidden.uid-42" << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("x"));
    QTest::newRow("unicode") << "name" << QVariant(QStringLiteral("Zaz\u00f3 😀")) << QVariant(QStringLiteral("Zaz\u00f3 😀"));
    QTest::newRow("binary data") << "quillstone.binding" << QVariant(QByteArray("\x00\xff{\"a\":1}", 9))
                                 << QVariant(QByteArray("\x00\xff{\"a\":1}", 9));
    QTest::newRow("date") << "lastCheck" << QVariant(when) << QVariant(when);
    QTest::newRow("string list") << "stars" << QVariant(QStringList{"a", "b"}) << QVariant(QVariantList{"a", "b"});
    // A user's map holding a tag-like key must come back as a map.
    QTest::newRow("map with tag-like key") << "tricky" << QVariant(tricky) << QVariant(tricky);
}

void TestUserDefaults::valuesSurviveRestart()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, readBack);

    {
        UserDefaults d(path());
        QVERIFY(d.set(key, value).ok());
        // Memory already holds what a restart will read.
        QCOMPARE(d.object(key), readBack);
    }
    UserDefaults again(path());
    QCOMPARE(again.object(key), readBack);
    QCOMPARE(again.keys(), QStringList{key});
}

void TestUserDefaults::typedGetters_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInteger");
    QTest::addColumn<double>("asReal");
    QTest::addColumn<QVariant>("asString"); // invalid = absent

    // Fallbacks used below: bool true, integer 7, real 2.5.
    QTest::newRow("missing") << QVariant() << true << qint64(7) << 2.5 << QVariant();
    QTest::newRow("false") << QVariant(false) << false << qint64(0) << 0.0 << QVariant();
    QTest::newRow("zero") << QVariant(0) << false << qint64(0) << 0.0 << QVariant(QStringLiteral("0"));
    QTest::newRow("double truncates") << QVariant(3.9) << true << qint64(3) << 3.9 << QVariant(QStringLiteral("3.9"));
    QTest::newRow("huge double saturates") << QVariant(1e30) << true << std::numeric_limits<qint64>::max() << 1e30
                                           << QVariant(QStringLiteral("1e+30"));
    QTest::newRow("yes string") << QVariant(QStringLiteral("YES")) << true << qint64(7) << 2.5 << QVariant(QStringLiteral("YES"));
    QTest::newRow("numeric string") << QVariant(QStringLiteral(" 42 ")) << true << qint64(42) << 42.0 << QVariant(QStringLiteral(" 42 "));
    QTest::newRow("other string") << QVariant(QStringLiteral("auto")) << true << qint64(7) << 2.5 << QVariant(QStringLiteral("auto"));
    QTest::newRow("bytes") << QVariant(QByteArray("1")) << true << qint64(7) << 2.5 << QVariant();
}

void TestUserDefaults::typedGetters()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInteger);
    QFETCH(double, asReal);
    QFETCH(QVariant, asString);

    UserDefaults d(path());
    const QString key = QStringLiteral("k");
    if (stored.isValid())
        QVERIFY(d.set(key, stored).ok());
    QCOMPARE(d.boolValue(key, true), asBool);
    QCOMPARE(d.integer(key, 7), asInteger);
    QCOMPARE(d.real(key, 2.5), asReal);
    const auto s = d.string(key);
    QCOMPARE(s.has_value(), asString.isValid());
    if (s)
        QCOMPARE(*s, asString.toString());
}

void TestUserDefaults::keysRemoveAndChangeSignal()
{
    UserDefaults d(path());
    QSignalSpy spy(&d, &UserDefaults::changed);

    QVERIFY(d.set(QStringLiteral("quillstone.team.lastSeenInfoAt.u2"), 5).ok());
    QVERIFY(d.set(QStringLiteral("quillstone.team.lastSeenInfoAt.u1"), 4).ok());
    QVERIFY(d.set(QStringLiteral("speechTime.prep"), 180).ok());
    QCOMPARE(spy.count(), 3);

    // Setting the same value again is not a change.
    QVERIFY(d.set(QStringLiteral("speechTime.prep"), 180).ok());
    QCOMPARE(spy.count(), 3);

    QCOMPARE(d.keys(QStringLiteral("quillstone.team.")),
             (QStringList{"quillstone.team.lastSeenInfoAt.u1", "quillstone.team.lastSeenInfoAt.u2"}));
    QCOMPARE(d.keys().size(), 3);

    QVERIFY(d.remove(QStringLiteral("quillstone.team.lastSeenInfoAt.u1")).ok());
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.last().first().toString(), QStringLiteral("quillstone.team.lastSeenInfoAt.u1"));
    QVERIFY(d.remove(QStringLiteral("absent")).ok());
    QCOMPARE(spy.count(), 4);

    // A null value removes, like storing nil.
    QVERIFY(d.set(QStringLiteral("speechTime.prep"), QVariant()).ok());
    QVERIFY(!d.contains(QStringLiteral("speechTime.prep")));
    QCOMPARE(spy.count(), 5);

    UserDefaults again(path());
    QCOMPARE(again.keys(), QStringList{"quillstone.team.lastSeenInfoAt.u2"});
    QCOMPARE(again.integer(QStringLiteral("quillstone.team.lastSeenInfoAt.u2")), 5);
}

void TestUserDefaults::refusesUnsupportedValues()
{
    UserDefaults d(path());
    QSignalSpy spy(&d, &UserDefaults::changed);
    QVERIFY(!d.set(QStringLiteral("p"), QPoint(1, 2)).ok());
    QVERIFY(!d.set(QStringLiteral("nan"), std::nan("")).ok());
    QVERIFY(!d.set(QStringLiteral("nested"), QVariantList{1, QPoint(1, 2)}).ok());
    QVERIFY(!d.set(QStringLiteral("bad date"), QDateTime()).ok());
    QVERIFY(d.keys().isEmpty());
    QCOMPARE(spy.count(), 0);
    QVERIFY(!QFile::exists(path()));
}

void TestUserDefaults::corruptFileIsMovedAsideNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("{\"version\":1,\"values\":{");
    QTest::newRow("wrong shape") << QByteArray("[1,2,3]");
    QTest::newRow("no values") << QByteArray("{\"version\":1}");
    QTest::newRow("too deep") << (QByteArray(200, '[') + QByteArray(200, ']'));
}

void TestUserDefaults::corruptFileIsMovedAsideNotOverwritten()
{
    QFETCH(QByteArray, content);
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    UserDefaults d(path());
    QVERIFY(d.keys().isEmpty());
    QVERIFY(d.set(QStringLiteral("a"), 1).ok());

    const QStringList aside = QDir(QFileInfo(path()).absolutePath())
                                  .entryList({QStringLiteral("UserDefaults.json.corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(path()).absolutePath() + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
}

void TestUserDefaults::unreadableEntryIsKept()
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"version":1,"values":{"fromNewerBuild":{"$uuid":"X"},"ok":true}})");
    }
    {
        UserDefaults d(path());
        QVERIFY(d.boolValue(QStringLiteral("ok")));
        QVERIFY(!d.object(QStringLiteral("fromNewerBuild")).isValid());
        QCOMPARE(d.keys(), (QStringList{"fromNewerBuild", "ok"}));
        QVERIFY(d.set(QStringLiteral("other"), 1).ok());
    }
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains(R"("$uuid" : "X")"));

    // Removing it (an account wipe) really removes it.
    UserDefaults d(path());
    QVERIFY(d.remove(QStringLiteral("fromNewerBuild")).ok());
    UserDefaults again(path());
    QCOMPARE(again.keys(), (QStringList{"ok", "other"}));
}

void TestUserDefaults::failedWriteIsReported()
{
    // The parent "folder" is a regular file, so no write can succeed.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    UserDefaults d(blocker + QStringLiteral("/UserDefaults.json"));
    auto st = d.set(QStringLiteral("a"), 1);
    QVERIFY(!st.ok());
    QVERIFY(!st.error().description.isEmpty());
    // The value stays usable for this run.
    QCOMPARE(d.integer(QStringLiteral("a")), 1);

    // A write that fails at the last moment reports it and leaves the
    // previous file as it was.
    UserDefaults saved(path());
    QVERIFY(saved.set(QStringLiteral("speechTime.prep"), 180).ok());
    files::testing::setBeforeRenameHook([] { return false; });
    auto failed = saved.set(QStringLiteral("speechTime.prep"), 240);
    files::testing::setBeforeRenameHook({});
    QVERIFY(!failed.ok());
    QCOMPARE(saved.integer(QStringLiteral("speechTime.prep")), 240);
    QCOMPARE(UserDefaults(path()).integer(QStringLiteral("speechTime.prep")), 180);
    // The next successful write saves what memory holds.
    QVERIFY(saved.set(QStringLiteral("other"), true).ok());
    QCOMPARE(UserDefaults(path()).integer(QStringLiteral("speechTime.prep")), 240);
}

void TestUserDefaults::standardFollowsXdgConfigHome()
{
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->path().toUtf8());
    const QString expected = m_dir->path() + QStringLiteral("/Quillstone/UserDefaults.json");
    QCOMPARE(UserDefaults::standardFilePath(), expected);

    UserDefaults::standard().reload(UserDefaults::standardFilePath());
    QVERIFY(UserDefaults::standard().set(QStringLiteral("quillstone.lastActiveUID"), QStringLiteral("u1")).ok());
    QVERIFY(QFile::exists(expected));
    QCOMPARE(UserDefaults(expected).string(QStringLiteral("quillstone.lastActiveUID")), std::optional<QString>(QStringLiteral("u1")));

    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

void TestUserDefaults::concurrentWritersLoseNothing()
{
    UserDefaults d(path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&d, t] {
            for (int i = 0; i < 50; ++i)
                d.set(QStringLiteral("w%1.k%2").arg(t).arg(i), i);
        });
    }
    for (auto &w : writers)
        w.join();
    UserDefaults again(path());
    QCOMPARE(again.keys().size(), 200);
    QCOMPARE(again.integer(QStringLiteral("w3.k49")), 49);
}

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
