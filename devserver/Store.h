#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>

namespace qsdev {

// The server's SQLite file in its data folder. The schema is created and
// migrated step by step on open; `PRAGMA user_version` records the step
// reached, so an older data folder is brought forward and a newer one is
// refused rather than misread.
class Store {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens (creating when needed) `<folder>/devserver.sqlite3`.
    bool open(const QString &folder, QString *error);
    void close();

    // Runs one statement with positional bindings; false (and a log line)
    // on failure. `query` is left positioned before the first row.
    bool run(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values = {});
    bool exec(const QString &sql, std::initializer_list<QVariant> values = {});
    // The first column of the first row, when there is one.
    std::optional<QVariant> scalar(const QString &sql, std::initializer_list<QVariant> values = {});

    bool transaction() { return m_db.transaction(); }
    bool commit() { return m_db.commit(); }
    void rollback() { m_db.rollback(); }

    std::optional<QByteArray> setting(const QString &key);
    bool setSetting(const QString &key, const QByteArray &value);

    QSqlDatabase &db() { return m_db; }

private:
    bool migrate(QString *error);

    QSqlDatabase m_db;
    QString m_connectionName;
};

} // namespace qsdev
