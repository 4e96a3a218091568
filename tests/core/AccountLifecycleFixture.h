#pragma once

// Shared set-up of the account activation and deletion tests: a signed-in
// session of a chosen user and a few files that per-account stores write.

#include <QThread>

#include "AuthTestFixture.h"

#include "core/AuthManager.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace qs::test {

// The standard settings of the current test home, empty.
inline void useFreshDefaults()
{
    UserDefaults::standard().reload(UserDefaults::standardFilePath());
    for (const QString &key : UserDefaults::standard().keys())
        UserDefaults::standard().remove(key);
}

// A link inside the account's downloaded-attachments folder: only the
// deleted-account file removal walks it, and it refuses links.
inline void plantLinkInMessageAttachments(const QString &uid, const QString &target)
{
    const QString dir = *files::privateTempDir() + "/Quillstone-Messages/" + LocalCacheManager::accountDirectoryComponent(uid);
    QDir().mkpath(dir);
    QVERIFY(QFile::link(target, dir + "/link"));
}

inline void signInAs(const QString &uid)
{
    storeSessionToken(tokenFor(uid));
}

inline void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QString storageKey(const QString &uid)
{
    return LocalCacheManager::accountDirectoryComponent(uid);
}

// Files a few stores keep for `uid`, all of which a deletion removes.
inline QStringList seedAccountFiles(const QString &uid)
{
    const QString root = files::supportRoot();
    const QString key = storageKey(uid);
    const QStringList paths = {
        root + "/accounts/" + key + "/flow_cache/flows/F.json",
        root + "/accounts/" + key + "/custom_templates.json",
        root + "/accounts/" + key + "/team_formats.json",
        root + "/AIChats/" + key + ".json",
        root + "/CardCutterHistory/" + key + "/card.json",
        root + "/PersonalCalendars/" + key + ".json",
        root + "/Messages/" + key + ".json",
        root + "/users/" + key + "/case_library/index.json",
        root + "/users/" + key + "/realtime_journals/j.bin",
    };
    for (const QString &path : paths)
        writeFile(path);
    return paths;
}

inline QString markerPath(const QString &uid)
{
    return files::supportRoot() + "/pending_account_deletion_cleanup/"
        + QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex()) + ".json";
}

// No marker, and no leftover of a marker write, hidden ones included.
inline bool markerFolderIsEmpty()
{
    return QDir(files::supportRoot() + "/pending_account_deletion_cleanup")
        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A marker file as another run would have left it.
inline void writeMarker(const QString &fileName, const QByteArray &bytes)
{
    writeFile(files::supportRoot() + "/pending_account_deletion_cleanup/" + fileName, bytes);
}

inline QByteArray markerJSON(const QString &uid, double unixSeconds, qint64 version = 1)
{
    boost::json::object o;
    o["version"] = version;
    o["uid"] = json::toJson(uid);
    o["recordedAt"] = unixSeconds - double(json::kReferenceDateUnixOffset);
    return json::writeSorted(o);
}

inline double nowUnix()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Whether any file under `folder` holds `text`.
inline bool someFileHolds(const QString &folder, const QByteArray &text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace qs::test
