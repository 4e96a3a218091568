#include "Store.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QUuid>
#include <QtDebug>

namespace qsdev {
namespace {

// Each step takes the schema from version i to i + 1.
const char *const kMigrations[] = {
    // 0 -> 1
    R"(
    CREATE TABLE settings (key TEXT PRIMARY KEY, value BLOB NOT NULL);
    CREATE TABLE users (
        id TEXT PRIMARY KEY,
        email TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        display_name TEXT,
        photo_url TEXT,
        accent_id TEXT,
        startup_tab TEXT,
        email_verified INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL);
    CREATE TABLE registrations (
        id TEXT PRIMARY KEY,
        secret_hash TEXT NOT NULL,
        email TEXT NOT NULL,
        code TEXT NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL,
        last_sent_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL);
    CREATE INDEX registrations_email ON registrations(email);
    CREATE TABLE codes (
        user_id TEXT NOT NULL,
        purpose TEXT NOT NULL,
        code TEXT NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0,
        sent_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL,
        PRIMARY KEY (user_id, purpose));
    CREATE TABLE sign_in_failures (email TEXT NOT NULL, at INTEGER NOT NULL);
    CREATE INDEX sign_in_failures_email ON sign_in_failures(email);
    CREATE TABLE sessions (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL,
        device_session TEXT NOT NULL,
        device_name TEXT,
        device_id TEXT,
        created_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL);
    CREATE INDEX sessions_user ON sessions(user_id);
    CREATE TABLE flows (
        owner_id TEXT NOT NULL,
        id TEXT NOT NULL,
        body TEXT NOT NULL,
        format TEXT NOT NULL,
        last_modified_ms INTEGER NOT NULL,
        rev INTEGER NOT NULL,
        generation_id TEXT NOT NULL,
        cell_versions TEXT NOT NULL DEFAULT '{}',
        PRIMARY KEY (owner_id, id));
    CREATE TABLE flow_members (
        owner_id TEXT NOT NULL,
        flow_id TEXT NOT NULL,
        user_id TEXT NOT NULL,
        role TEXT NOT NULL,
        joined_at INTEGER NOT NULL,
        PRIMARY KEY (owner_id, flow_id, user_id));
    CREATE INDEX flow_members_user ON flow_members(user_id);
    CREATE TABLE share_codes (
        code TEXT PRIMARY KEY,
        owner_id TEXT NOT NULL,
        flow_id TEXT NOT NULL,
        created_at INTEGER NOT NULL);
    CREATE UNIQUE INDEX share_codes_flow ON share_codes(owner_id, flow_id);
    )",
};

static_assert(std::size(kMigrations) == Store::kSchemaVersion);

} // namespace

bool Store::open(const QString &folder, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_connectionName = QStringLiteral("devserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!m_db.isValid()) {
        *error = QStringLiteral("the Qt SQLite driver is missing (Debian package libqt6sql6-sqlite)");
        return false;
    }
    m_db.setDatabaseName(QDir(folder).filePath(QStringLiteral("devserver.sqlite3")));
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return migrate(error);
}

void Store::close()
{
    if (m_connectionName.isEmpty())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool Store::migrate(QString *error)
{
    const int version = scalar(QStringLiteral("PRAGMA user_version")).value_or(0).toInt();
    if (version > kSchemaVersion) {
        *error = QStringLiteral("the data folder was written by a newer server (schema %1, this server knows %2)")
                     .arg(version)
                     .arg(kSchemaVersion);
        return false;
    }
    for (int step = version; step < kSchemaVersion; ++step) {
        if (!m_db.transaction()) {
            *error = m_db.lastError().text();
            return false;
        }
        const QStringList statements = QString::fromUtf8(kMigrations[step]).split(u';', Qt::SkipEmptyParts);
        for (const QString &statement : statements) {
            if (statement.trimmed().isEmpty())
                continue;
            QSqlQuery query(m_db);
            if (!query.exec(statement)) {
                *error = QStringLiteral("migration %1: %2").arg(step + 1).arg(query.lastError().text());
                m_db.rollback();
                return false;
            }
        }
        QSqlQuery bump(m_db);
        if (!bump.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1)) || !m_db.commit()) {
            *error = QStringLiteral("migration %1 could not be recorded").arg(step + 1);
            m_db.rollback();
            return false;
        }
        qInfo().noquote() << "schema migrated to version" << step + 1;
    }
    return true;
}

bool Store::run(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values)
{
    query = QSqlQuery(m_db);
    if (!query.prepare(sql)) {
        qWarning().noquote() << "SQL prepare failed:" << query.lastError().text() << "in" << sql;
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning().noquote() << "SQL failed:" << query.lastError().text() << "in" << sql;
        return false;
    }
    return true;
}

bool Store::exec(const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlQuery query(m_db);
    return run(query, sql, values);
}

std::optional<QVariant> Store::scalar(const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlQuery query(m_db);
    if (!run(query, sql, values) || !query.next())
        return std::nullopt;
    return query.value(0);
}

std::optional<QByteArray> Store::setting(const QString &key)
{
    const std::optional<QVariant> value = scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    if (!value)
        return std::nullopt;
    return value->toByteArray();
}

bool Store::setSetting(const QString &key, const QByteArray &value)
{
    return exec(QStringLiteral("INSERT INTO settings(key, value) VALUES(?, ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {key, value});
}

} // namespace qsdev
