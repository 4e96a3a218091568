// The collaborator views' texts and the records they draw from.

#include "flow/CollabKit.h"
#include "flow/views/PresenceStrip.h"

#include <QTest>

using namespace qs;

class TestCollabViews : public QObject {
    Q_OBJECT

private slots:
    void activity_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<QString>("label");
        QTest::newRow("typing") << 500 << true << "Editing now";
        QTest::newRow("11 s") << 11 << false << "Editing now";
        QTest::newRow("12 s") << 12 << false << "Active";
        QTest::newRow("74 s") << 74 << false << "Active";
        QTest::newRow("75 s") << 75 << false << "Idle";
        QTest::newRow("in the future") << -30 << false << "Editing now";
        QTest::newRow("never active") << -1000000 << false << "Idle";
    }

    void activity()
    {
        QFETCH(int, age);
        QFETCH(bool, typing);
        QFETCH(QString, label);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const std::optional<QDateTime> last = age == -1000000 ? std::nullopt : std::optional<QDateTime>(now.addSecs(-age));
        QCOMPARE(CollabActivity::label(CollabActivity::derive(last, typing, now)), label);
    }

    void paletteWraps()
    {
        QCOMPARE(CollabPalette::color(-1), QColor(141, 110, 99));
        QCOMPARE(CollabPalette::color(9), QColor(8, 124, 120));
        QCOMPARE(CollabPalette::color(4), QColor(194, 24, 91));
    }

    void stripTexts()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        PresenceUser ann{QStringLiteral("a"), QStringLiteral("Ann Lee"), 1, QStringLiteral("flow"), QStringLiteral("editing"), now};
        RemoteCursor inSpeech;
        inSpeech.tab = QStringLiteral("speech");
        inSpeech.typing = true;
        QCOMPARE(PresenceStrip::whereabouts(ann, inSpeech, now), QStringLiteral("Editing now · Speech Doc"));
        ann.lastActive = now.addSecs(-600);
        QCOMPARE(PresenceStrip::whereabouts(ann, std::nullopt, now), QStringLiteral("Idle · Ziri"));
        QCOMPARE(CollabAvatar::initials(QStringLiteral("Ann Lee")), QStringLiteral("AL"));
        QCOMPARE(CollabAvatar::initials(QStringLiteral("  ")), QStringLiteral("?"));

        PresenceStrip strip;
        QList<PresenceUser> users;
        for (int i = 0; i < 5; ++i)
            users.append({QString::number(i), QStringLiteral("User %1").arg(i), i, QStringLiteral("flow"), QStringLiteral("editing"), std::nullopt});
        strip.setPeople(users, {}, {}, CollabRole::Owner);
        QCOMPARE(strip.overflowText(), QStringLiteral("+2"));
        QCOMPARE(strip.findChildren<CollabAvatar *>().size(), 3);
        strip.setPeople(users.mid(0, 3), {}, {}, CollabRole::Owner);
        QCOMPARE(strip.overflowText(), QString());
    }
};

QTEST_MAIN(TestCollabViews)
#include "tst_collabviews.moc"
