#include "DeviceIdentity.h"

#include "Crypto.h"
#include "Files.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace qs {

namespace {

QMutex g_mutex;
QStringList g_machineIdPaths{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};

constexpr qint64 kMaxIdFileBytes = 4096;

// machine-id(5): 32 lower-case hex digits. An empty file or "uninitialized"
// (first boot, some containers) is no id.
QString readMachineId(const QString &path)
{
    auto bytes = files::readBounded(path, kMaxIdFileBytes);
    if (!bytes)
        return {};
    const QString id = QString::fromLatin1(bytes.value()).trimmed();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return hex32.match(id).hasMatch() ? id : QString();
}

QString storedFallback()
{
    const QString root = files::supportRoot();
    if (root.isEmpty())
        return crypto::uuid(); // nowhere safe to keep it
    const QString path = root + QStringLiteral("/device-identifier");
    if (auto bytes = files::readBounded(path, kMaxIdFileBytes)) {
        const QString stored = QString::fromLatin1(bytes.value()).trimmed();
        if (!QUuid::fromString(stored).isNull())
            return stored;
    }
    const QString fresh = crypto::uuid();
    if (auto written = files::writeAtomically(path, fresh.toLatin1()); !written)
        qWarning("⚠️ DeviceIdentity: could not save the device identifier: %s",
                 qPrintable(written.error().description));
    return fresh;
}

} // namespace

QString deviceIdentifier()
{
    QMutexLocker lock(&g_mutex);
    for (const QString &path : std::as_const(g_machineIdPaths)) {
        const QString id = readMachineId(path);
        if (!id.isEmpty())
            return id;
    }
    return storedFallback();
}

namespace testing {
void setMachineIdPathsForTesting(const QStringList &paths)
{
    QMutexLocker lock(&g_mutex);
    g_machineIdPaths = paths;
}
} // namespace testing

} // namespace qs
