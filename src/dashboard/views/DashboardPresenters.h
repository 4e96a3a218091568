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

// Shows the profile editor and the share dialog as window-modal sheets over
// `host`, each while its flag is set; each opening builds the content anew.
class DashboardSheetPresenter : public QObject {
    Q_OBJECT
public:
    DashboardSheetPresenter(DashboardModel &model, AuthManager *auth, QWidget *host);
    void setAuthManager(AuthManager *auth) { m_auth = auth; }
    QDialog *profileSheet() const { return m_profile; }
    QDialog *shareSheet() const { return m_share; }

private:
    void sync();
    QDialog *buildShareSheet();
    void renderShare();

    DashboardModel &m_model;
    QPointer<AuthManager> m_auth;
    QWidget *m_host;
    QPointer<QDialog> m_profile;
    QPointer<QDialog> m_share;
};

} // namespace qs
