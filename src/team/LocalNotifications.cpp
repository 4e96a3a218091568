#include "team/LocalNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMutex>
#include <QVariantMap>

namespace qs::LocalNotifications {

namespace {

QMutex g_lock;
Poster g_poster;

void postOverDBus(const QString &, const QString &title, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Quillstone") << uint(0) << QString() << title << body << QStringList()
         << QVariantMap() << int(-1);
    // Asynchronous and unanswered: the timer never waits on the desktop.
    bus.asyncCall(call);
}

} // namespace

QString boundedScalars(const QString &text, qsizetype scalars)
{
    qsizetype count = 0;
    qsizetype i = 0;
    while (i < text.size() && count < scalars) {
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        ++count;
    }
    return text.left(i);
}

void fire(const QString &id, const QString &title, const QString &body)
{
    const QString boundedId = boundedScalars(id, kMaxIdScalars);
    if (boundedId.isEmpty())
        return;
    Poster poster;
    {
        QMutexLocker locker(&g_lock);
        poster = g_poster;
    }
    if (!poster)
        poster = postOverDBus;
    poster(boundedId, boundedScalars(title, kMaxTitleScalars), boundedScalars(body, kMaxBodyScalars));
}

void setPoster(Poster poster)
{
    QMutexLocker locker(&g_lock);
    g_poster = std::move(poster);
}

} // namespace qs::LocalNotifications
