#pragma once

#include "core/SavedFlow.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace qs {

namespace dashboard {

enum class AlertKind { deleteFlow, bulkDelete, error, shareError, importError, importConflict };
enum class ButtonRole { plain, cancel, destructive };

struct AlertButton {
    QString title;
    ButtonRole role = ButtonRole::plain;
    bool operator==(const AlertButton &) const = default;
};

struct AlertContent {
    QString title;
    std::optional<QString> message; // shown as plain text
    QList<AlertButton> buttons;
};

// What the six alerts show of the dashboard's state.
struct AlertSubjects {
    std::optional<QString> flowToDeleteName;
    int pendingBulkDeleteCount = 0;
    QString errorMessage;
    QString shareErrorMessage;
    std::optional<QString> importError;
    std::optional<QString> importedFlowName;
};

AlertContent alertContent(AlertKind kind, const AlertSubjects &subjects);

} // namespace dashboard

// The dashboard's alerts: each has a flag and a subject; the operations that
// raise them fill the subject, and the buttons start the follow-up work.
class DashboardAlerts : public QObject {
    Q_OBJECT
public:
    using Kind = dashboard::AlertKind;

    // The follow-ups of the buttons, owned by the flow operations; the
    // dashboard model fills these in when it builds both.
    struct Actions {
        std::function<void(const SavedFlow &)> deleteFlow;
        std::function<void()> performBulkDelete;
        std::function<void()> replaceExistingFlow;
        std::function<void()> importAsCopy;
        std::function<void()> cancelImport;
    };

    using QObject::QObject;
    Actions &actions() { return m_actions; }

    bool isShown(Kind kind) const { return m_shown.contains(kind); }
    dashboard::AlertContent content(Kind kind) const;
    dashboard::AlertSubjects subjects() const;

    // Raising.
    void confirmDelete(const SavedFlow &flow);
    void confirmBulkDelete(int count);
    void showError(const QString &message);
    void showShareError(const QString &message);
    void showImportError(const std::optional<QString> &message);
    void askImportConflict(const SavedFlow &flow);

    // A button of a shown alert was pressed (index into content().buttons);
    // the alert closes.
    void press(Kind kind, int buttonIndex);

    const std::optional<SavedFlow> &flowToDelete() const { return m_flowToDelete; }
    const std::optional<SavedFlow> &importedFlow() const { return m_importedFlow; }
    void clearImportedFlow() { m_importedFlow.reset(); }
    int pendingBulkDeleteCount() const { return m_pendingBulkDeleteCount; }
    QString errorMessage() const { return m_errorMessage; }

signals:
    void alertShown(qs::dashboard::AlertKind kind);
    void alertClosed(qs::dashboard::AlertKind kind);

private:
    void raise(Kind kind);

    Actions m_actions;
    QSet<Kind> m_shown;
    std::optional<SavedFlow> m_flowToDelete;
    int m_pendingBulkDeleteCount = 0;
    QString m_errorMessage;
    QString m_shareErrorMessage;
    std::optional<QString> m_importError;
    std::optional<SavedFlow> m_importedFlow;
};

} // namespace qs
