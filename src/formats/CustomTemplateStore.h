#pragma once

#include "formats/CustomFlowTemplate.h"
#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// The signed-in account's custom flow templates, kept in
// <support root>/accounts/<account folder>/custom_templates.json. Works on the
// main thread; only the file removal of an account wipe runs elsewhere.
// Failures never reach the caller: they are console messages.
class CustomTemplateStore : public QObject {
    Q_OBJECT
public:
    // Created on first use, serving the last active account of the previous
    // run (or the unassigned account) until an account is activated.
    static CustomTemplateStore &shared();

    static Result<QString> templateURL(const QString &accountsDirectory, const QString &uid);

    // Switches to `uid`'s file and loads it, after moving the shared file of
    // older versions into the legacy owner's (or else `uid`'s) account. A
    // blank id changes nothing.
    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    // Removes `uid`'s file (and any unreadable copies set aside beside it)
    // off the main thread; true when no file is left. Empties the list when
    // `uid` is the active account.
    QCoro::Task<bool> wipeLocalData(QString uid);

    // The active account's templates in stored order (newest first in
    // practice); observed through templatesChanged().
    const QList<CustomFlowTemplate> &templates() const { return m_templates; }
    const QList<CustomFlowTemplate> &customTemplates() const { return m_templates; }
    // Always set: "__unassigned__" until an account is known.
    std::optional<QString> activeUserID() const { return m_activeUserID; }

    // ---- template edits (CustomTemplateStoreEdits.cpp) ----
    std::optional<CustomFlowTemplate> templateWithId(const QUuid &id) const;
    // Stores a sanitized copy stamped now, replacing the first entry with the
    // same id in place or else inserting at the front, and saves.
    void upsert(const CustomFlowTemplate &templ);
    // Removes every template with the id and saves, even when none matched.
    void deleteTemplate(const QUuid &id);
    // ---- end ----

signals:
    void templatesChanged();

private:
    CustomTemplateStore();

    // The support root (created when missing), or an error: account data is
    // never kept in a temporary folder. Resolved on every use so a changed
    // data home (a test home) is honoured.
    static Result<QString> rootDirectory();
    static Result<QString> accountsDirectory();
    // Points the store at `uid`'s file, creating its folder and removing
    // stale temporary files there; an error in m_fileURL when that fails.
    void openAccountFile(const QString &uid);

    void setTemplates(QList<CustomFlowTemplate> templates);
    void load();
    void persist();
    void migrateLegacyFileIfNeeded(const QString &ownerUID);

    QList<CustomFlowTemplate> m_templates;
    std::optional<QString> m_activeUserID;
    // The active file exists but could not be read or decoded: it is moved
    // aside before the first save replaces it.
    bool m_fileUnreadable = false;
    // The active account's file; an error when the id has no usable folder.
    Result<QString> m_fileURL = QString();
};

} // namespace qs
