#pragma once

#include "core/AuthManager.h"
#include "dashboard/DashboardAlerts.h"

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QWidget;

namespace qs {

class DashboardModel;

// Shows the dashboard's alerts as window-modal message boxes over `host`;
// their texts are plain text, never markup. A button press goes back to the
// alerts' state, which closes the alert.
class DashboardAlertPresenter : public QObject {
    Q_OBJECT
public:
    DashboardAlertPresenter(DashboardModel &model, QWidget *host);
    QMessageBox *box(dashboard::AlertKind kind) const { return m_boxes.value(int(kind)); }

private:
    void show(dashboard::AlertKind kind);

    DashboardModel &m_model;
    QWidget *m_host;
    QHash<int, QPointer<QMessageBox>> m_boxes;
};

// Shows the dashboard's sheets over `host`, each while its flag is set and
// each built anew for every presentation: the profile editor (window-modal),
// and the share hub and share dialog, whose state is the flow operations'
// (in-window cards over a dimmed backdrop).
class DashboardSheetPresenter : public QObject {
    Q_OBJECT
public:
    DashboardSheetPresenter(DashboardModel &model, AuthManager *auth, QWidget *host);
    void setAuthManager(AuthManager *auth) { m_auth = auth; }
    QDialog *profileSheet() const { return m_profile; }
    QWidget *shareHub() const { return m_shareHub; }
    QWidget *shareSheet() const { return m_share; }

private:
    void sync();
    void syncShare();
    QWidget *present(QWidget *card);
    QWidget *buildShareHub();
    QWidget *buildShareDialog();

    DashboardModel &m_model;
    QPointer<AuthManager> m_auth;
    QWidget *m_host;
    QPointer<QDialog> m_profile;
    QPointer<QWidget> m_shareHub;
    QPointer<QWidget> m_share;
};

} // namespace qs
