#include "DashboardAlerts.h"

#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"

#include <QPointer>

namespace qs {

namespace dashboard {

namespace {

QString plural(int n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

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
            c.message = QStringLiteral("Are you sure you want to delete '") + *s.flowToDeleteName
                        + QStringLiteral("'? This action cannot be undone.");
        return c;
    }
    case AlertKind::bulkDelete: {
        const QString n = QString::number(s.pendingBulkDeleteCount);
        const QString flows = QStringLiteral(" flow") + plural(s.pendingBulkDeleteCount);
        return {QStringLiteral("Delete ") + n + flows + QStringLiteral("?"),
                QStringLiteral("This will permanently delete ") + n + flows
                    + QStringLiteral(". This action cannot be undone."),
                {kCancel, kDelete}};
    }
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
            c.message = QStringLiteral("A flow named '") + *s.importedFlowName
                        + QStringLiteral("' already exists. Would you like to replace it or import as a copy?");
        return c;
    }
    }
    return {};
}

QString bulkDeleteFailureMessage(const QStringList &failedNames)
{
    const int f = int(failedNames.size());
    return QStringLiteral("Couldn't delete ") + QString::number(f) + QStringLiteral(" flow") + plural(f)
           + QStringLiteral(": ") + failedNames.join(QStringLiteral(", "));
}

} // namespace dashboard

DashboardAlerts::Services DashboardAlerts::sharedServices()
{
    Services services;
    services.deleteFlow = [](const SavedFlow &flow, DeleteCompletion done) {
        VeruRazaraz::shared().deleteFlow(flow, std::move(done));
    };
    return services;
}

DashboardAlerts::DashboardAlerts(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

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
        if (title == QLatin1String("Delete") && m_flowToDelete)
            deleteFlow(*m_flowToDelete);
        m_flowToDelete.reset();
        break;
    case Kind::bulkDelete:
        if (title == QLatin1String("Delete") && m_services.performBulkDelete)
            m_services.performBulkDelete();
        break;
    case Kind::importError:
        m_importError.reset();
        break;
    case Kind::importConflict:
        if (title == QLatin1String("Cancel")) {
            m_importedFlow.reset();
        } else if (m_importedFlow) {
            // The subject stays until the save succeeds, for another attempt.
            const SavedFlow flow = *m_importedFlow;
            if (title == QLatin1String("Replace") && m_services.saveImportedFlow)
                m_services.saveImportedFlow(flow, true);
            else if (title == QLatin1String("Import as Copy") && m_services.importAsCopy)
                m_services.importAsCopy(flow);
        }
        break;
    case Kind::error:
    case Kind::shareError:
        break;
    }
    emit alertClosed(kind);
}

void DashboardAlerts::deleteFlow(const SavedFlow &flow)
{
    if (!m_services.deleteFlow)
        return;
    QPointer<DashboardAlerts> self(this);
    const QUuid id = flow.id;
    m_services.deleteFlow(flow, [self, id](bool success, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, id, success, message] {
            if (!self)
                return;
            if (success) {
                emit self->flowDeleted(id);
                return;
            }
            self->showError(message.value_or(QStringLiteral("Failed to delete flow")));
        });
    });
}

} // namespace qs
