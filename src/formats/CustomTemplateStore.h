#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// The signed-in account's custom flow templates, kept in
// <support root>/accounts/<account folder>/custom_templates.json. Templates
// are held as their stored JSON objects; the template record and its
// sanitizing belong to the round-setup work that builds on this store.
class CustomTemplateStore : public QObject {
    Q_OBJECT
public:
    static CustomTemplateStore &shared();

    static Result<QString> templateURL(const QString &accountsDirectory, const QString &uid);

    // Points the store at `uid`'s file (creating its folder) and loads it.
    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    // Clears the list when `uid` is active and deletes its file off the main
    // thread. A missing file counts as removed.
    QCoro::Task<bool> wipeLocalData(QString uid);

    const boost::json::array &templates() const { return m_templates; }
    std::optional<QString> activeUserID() const { return m_activeUserID; }

signals:
    void templatesChanged();

private:
    std::optional<QString> m_activeUserID;
    QString m_fileURL;
    boost::json::array m_templates;
};

} // namespace qs
