// The collaborator views' texts and the records they draw from.

#include "flow/CollabKit.h"
#include "flow/SpeechCollabBannerState.h"
#include "flow/views/CommentBadgeView.h"
#include "flow/views/PresenceStrip.h"
#include "flow/views/SpeechCollabBanner.h"
#include "flow/views/TypingDots.h"

#include <QLabel>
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
        QCOMPARE(CollabAvatar::initials(QStringLiteral("ann lee smith")), QStringLiteral("AL"));
        QCOMPARE(CollabAvatar::initials(QStringLiteral("Zoe")), QStringLiteral("ZO"));
        QCOMPARE(CollabAvatar::initials(QString()), QString());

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
    void bannerText_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody") << QStringList{} << QString();
        QTest::newRow("one") << QStringList{"Alex Kim"} << "Alex is editing this doc";
        QTest::newRow("three") << QStringList{"Alex Kim", "Bo", "Cy"} << "Alex and 2 other are editing this doc";
        QTest::newRow("leading spaces") << QStringList{"  Alex  Kim"} << "Alex is editing this doc";
        QTest::newRow("no name") << QStringList{""} << " is editing this doc";
        QTest::newRow("only spaces") << QStringList{"  ", "Bo"} << "   and 1 other are editing this doc";
    }

    void bannerText()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QList<RemoteCursor> editors;
        for (const QString &name : names) {
            RemoteCursor cursor;
            cursor.name = name;
            editors.append(cursor);
        }
        QCOMPARE(SpeechCollabBannerState(editors).bannerText(), text);
    }

    // Only the first editor is drawn; with nobody the banner takes no space.
    void bannerShowsTheFirstEditor()
    {
        SpeechCollabBanner banner;
        RemoteCursor alex;
        alex.name = QStringLiteral("Alex Kim");
        alex.colorIndex = 2;
        RemoteCursor bo;
        bo.name = QStringLiteral("Bo");
        bo.colorIndex = 5;
        banner.setEditors({alex, bo});
        QVERIFY(!banner.isHidden());
        QCOMPARE(banner.findChildren<CollabAvatar *>().size(), 1);
        QCOMPARE(banner.findChildren<TypingDots *>().size(), 1);
        QCOMPARE(banner.findChild<QLabel *>()->text(), QStringLiteral("Alex and 1 other are editing this doc"));
        banner.setEditors({});
        QTRY_VERIFY(banner.isHidden());
    }

    void badgeCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << 0 << QString() << false;
        QTest::newRow("one: symbol only") << 1 << QString() << true;
        QTest::newRow("two") << 2 << "2" << true;
        QTest::newRow("twelve") << 12 << "12" << true;
    }

    void badgeCount()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QCOMPARE(CommentBadgeView::countText(count), text);
        CommentBadgeView badge(count);
        QCOMPARE(!badge.isHidden(), shown);
        // A counted badge is wider than the symbol alone.
        if (!text.isEmpty())
            QVERIFY(badge.sizeHint().width() > CommentBadgeView(1).sizeHint().width());
    }
};

QTEST_MAIN(TestCollabViews)
#include "tst_collabviews.moc"
