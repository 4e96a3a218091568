#include "team/LocalNotifications.h"

#include <QTest>

using namespace qs;

// What reaches the notification server: bounded texts, nothing for an
// empty identifier.
class LocalNotificationsTest : public QObject {
    Q_OBJECT

    struct Posted {
        QString id, title, body;
    };
    QList<Posted> m_posted;

private slots:
    void init()
    {
        m_posted.clear();
        LocalNotifications::setPoster([this](const QString &id, const QString &title, const QString &body) {
            m_posted.append({id, title, body});
        });
    }
    void cleanup() { LocalNotifications::setPoster({}); }

    void textsAreBoundedByScalars()
    {
        const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units
        const QString title = QString(159, QLatin1Char('t')) + face + face;
        const QString body = face.repeated(600);
        LocalNotifications::fire(QStringLiteral("flowtimer-1"), title, body);
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted[0].id, QStringLiteral("flowtimer-1"));
        QCOMPARE(m_posted[0].title, QString(159, QLatin1Char('t')) + face);
        QCOMPARE(m_posted[0].body, face.repeated(512));
        QCOMPARE(LocalNotifications::boundedScalars(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    }

    void emptyIdentifierPostsNothing()
    {
        LocalNotifications::fire(QString(), QStringLiteral("Time's up"), QStringLiteral("body"));
        QVERIFY(m_posted.isEmpty());
    }
};

QTEST_GUILESS_MAIN(LocalNotificationsTest)
#include "tst_localnotifications.moc"
