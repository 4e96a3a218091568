#include "DashboardAlerts.h"

#include "DashboardFlowOps.h"


namespace qs {

namespace dashboard {

namespace {

const AlertButton kCancel{QStringLiteral("Cancel"), ButtonRole::cancel};
const AlertButton kDelete{QStringLiteral("Delete"), ButtonRole::destructive};
const AlertButton kOk{QStringLiteral("OK"), ButtonRole::plain};

} // namespace

AlertContent alertContent(AlertKind kind, const AlertSubjects &s)
{
    // Names and messages are inserted as they are: no format directives,
    // no markup.
    switch (kind) {
    case AlertKind::deleteFlow: {
        AlertContent c{QStringLiteral("Delete Ziri"), std::nullopt, {kCancel, kDelete}};
        if (s.flowToDeleteName)
            c.message = DashboardFlowOps::singleDeleteMessage(*s.flowToDeleteName);
        return c;
    }
    case AlertKind::bulkDelete:
        return {DashboardFlowOps::bulkDeleteTitle(s.pendingBulkDeleteCount),
                DashboardFlowOps::bulkDeleteMessage(s.pendingBulkDeleteCount),
                {kCancel, kDelete}};
    case AlertKind::error:
        return {QStringLiteral("Error"), s.errorMessage, {kOk}};
    case AlertKind::shareError:
        return {QStringLiteral("Share Error"), s.shareErrorMessage, {kOk}};
    case AlertKind::importError:
        return {QStringLiteral("Import Error"), s.importError, {kOk}};
    case AlertKind::importConflict: {
        AlertContent c{QStringLiteral("Ziri Already Exists"),
                       std::nullopt,
                       {{QStringLiteral("Replace"), ButtonRole::plain},
                        {QStringLiteral("Import as Copy"), ButtonRole::plain},
                        kCancel}};
        if (s.importedFlowName)
            c.message = DashboardFlowOps::importConflictMessage(*s.importedFlowName);
        return c;
    }
    }
    return {};
}

} // namespace dashboard

dashboard::AlertSubjects DashboardAlerts::subjects() const
{
    dashboard::AlertSubjects s;
    if (m_flowToDelete)
        s.flowToDeleteName = m_flowToDelete->name;
    s.pendingBulkDeleteCount = m_pendingBulkDeleteCount;
    s.errorMessage = m_errorMessage;
    s.shareErrorMessage = m_shareErrorMessage;
    s.importError = m_importError;
    if (m_importedFlow)
        s.importedFlowName = m_importedFlow->name;
    return s;
}

dashboard::AlertContent DashboardAlerts::content(Kind kind) const
{
    return dashboard::alertContent(kind, subjects());
}

void DashboardAlerts::raise(Kind kind)
{
    m_shown.insert(kind);
    emit alertShown(kind);
}

void DashboardAlerts::confirmDelete(const SavedFlow &flow)
{
    m_flowToDelete = flow;
    raise(Kind::deleteFlow);
}

void DashboardAlerts::confirmBulkDelete(int count)
{
    m_pendingBulkDeleteCount = count;
    raise(Kind::bulkDelete);
}

void DashboardAlerts::showError(const QString &message)
{
    m_errorMessage = message;
    raise(Kind::error);
}

void DashboardAlerts::showShareError(const QString &message)
{
    m_shareErrorMessage = message;
    raise(Kind::shareError);
}

void DashboardAlerts::showImportError(const std::optional<QString> &message)
{
    m_importError = message;
    raise(Kind::importError);
}

void DashboardAlerts::askImportConflict(const SavedFlow &flow)
{
    m_importedFlow = flow;
    raise(Kind::importConflict);
}

void DashboardAlerts::press(Kind kind, int index)
{
    if (!m_shown.contains(kind))
        return;
    const QList<dashboard::AlertButton> buttons = content(kind).buttons;
    if (index < 0 || index >= buttons.size())
        return;
    const QString title = buttons.at(index).title;
    m_shown.remove(kind);
    switch (kind) {
    case Kind::deleteFlow:
        if (title == QLatin1String("Delete") && m_flowToDelete && m_actions.deleteFlow)
            m_actions.deleteFlow(*m_flowToDelete);
        m_flowToDelete.reset();
        break;
    case Kind::bulkDelete:
        if (title == QLatin1String("Delete") && m_actions.performBulkDelete)
            m_actions.performBulkDelete();
        break;
    case Kind::importError:
        m_importError.reset();
        break;
    case Kind::importConflict:
        // The flow operations keep the imported flow until a save succeeds.
        m_importedFlow.reset();
        if (title == QLatin1String("Replace") && m_actions.replaceExistingFlow)
            m_actions.replaceExistingFlow();
        else if (title == QLatin1String("Import as Copy") && m_actions.importAsCopy)
            m_actions.importAsCopy();
        else if (title == QLatin1String("Cancel") && m_actions.cancelImport)
            m_actions.cancelImport();
        break;
    case Kind::error:
    case Kind::shareError:
        break;
    }
    emit alertClosed(kind);
}

} // namespace qs
