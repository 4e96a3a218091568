#pragma once

#include "Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace qs {

// The user's settings: values under verbatim keys ("quillstone.ai.editMode",
// "speechTime.prep", keys ending in a user id, keys with "/"). Kept in memory
// and written to one JSON file after every change (atomically, so a crash
// leaves the previous file). Thread-safe.
//
// Stored types: bool, integers (64-bit), double, QString, QByteArray,
// QDateTime, QStringList, QVariantList and QVariantMap of these. An integral
// double may read back as an integer and vice versa; the typed getters below
// convert between numbers the way callers expect.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The application's settings, in "Quillstone/UserDefaults.json" under the
    // XDG config folder.
    static UserDefaults &standard();
    static QString standardFilePath();

    // A store on its own file (tests, tools). Loads the file if it exists.
    explicit UserDefaults(QString filePath, QObject *parent = nullptr);

    QString filePath() const;
    // Drops every value in memory and loads `filePath` instead; later
    // changes are written there. Test homes point the standard store at
    // their own folder with this.
    void reload(const QString &filePath);

    bool contains(const QString &key) const;
    // The stored value, or an invalid QVariant.
    QVariant object(const QString &key) const;

    // Foundation-style getters: a missing key gives the fallback. bool
    // accepts numbers (non-zero) and the strings "true"/"yes"/"1"; integer
    // and real accept each other, bools and numeric strings.
    bool boolValue(const QString &key, bool fallback = false) const;
    qint64 integer(const QString &key, qint64 fallback = 0) const;
    double real(const QString &key, double fallback = 0.0) const;
    // Absent when missing or of another type (numbers give their text).
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QDateTime> date(const QString &key) const;
    // Absent when missing, not a list, or a list holding non-strings.
    std::optional<QStringList> stringList(const QString &key) const;
    std::optional<QVariantList> list(const QString &key) const;
    std::optional<QVariantMap> map(const QString &key) const;

    // Stores `value` (an invalid or null QVariant removes the key). Refuses
    // types the file cannot hold. A failed write keeps the value in memory
    // and reports the error; the next successful write saves it.
    Status set(const QString &key, const QVariant &value);
    Status remove(const QString &key);

    // Stored keys starting with `prefix`, sorted; includes keys whose value
    // this build cannot read, so a per-account wipe can remove them too.
    QStringList keys(const QString &prefix = {}) const;

signals:
    // After a set() or remove() that changed the stored value. Emitted on
    // the thread that made the change.
    void changed(const QString &key);

private:
    Status writeLocked();
    void loadLocked();

    mutable QMutex m_mutex;
    QString m_filePath;
    QHash<QString, QVariant> m_values;
    // Entries this build cannot decode (compact JSON), written back as they
    // were so that a newer build's settings survive a run of this one.
    QHash<QString, QByteArray> m_unreadable;
};

} // namespace qs
