#pragma once

#include "core/AuthManager.h"
#include "core/SavedFlow.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;
class QStackedWidget;

namespace qs {

class AuthManager;
class DashboardHomePage;
class DashboardModel;
class DashboardSidebar;
class DashboardOverlayLayer;
class DashboardAlertPresenter;
class DashboardSheetPresenter;

// The signed-in main screen: the sidebar beside the page content, with
// Settings and Team covering both. Opening a flow, choosing a template and
// creating a flow are handed to the root view. All state lives in
// DashboardModel; this view draws it.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    using FlowAction = std::function<void(const SavedFlow &)>;
    using TemplateAction = std::function<void(const QString &key)>;

    DashboardView(FlowAction onFileSelect, TemplateAction onTemplateSelect, FlowAction onNewFlowCreated,
                  AuthManager &authManager, QWidget *parent = nullptr);
    // For tests: a model built with chosen services.
    DashboardView(FlowAction onFileSelect, TemplateAction onTemplateSelect, FlowAction onNewFlowCreated,
                  DashboardModel *model, QWidget *parent = nullptr);

    // Forgets the last page per user, so the next sign-in starts on the
    // start page again.
    static void forgetSessionTabState();

    DashboardModel &model() const { return *m_model; }
    DashboardSidebar *sidebar() const { return m_sidebar; }
    DashboardHomePage *homePage() const { return m_home; }
    QWidget *currentPage() const;
    QWidget *setupDialog() const { return m_setup; }
    DashboardOverlayLayer *overlayLayer() const { return m_overlays; }
    DashboardAlertPresenter *alertPresenter() const { return m_alertPresenter; }
    DashboardSheetPresenter *sheetPresenter() const { return m_sheetPresenter; }

    // Width at which the sidebar turns compact, and the rule's result now.
    bool isSidebarCompact() const;

    // Sharing and joining: each presentation builds its dialog anew over a
    // dimmed backdrop; the operations live in the model's flowOps().
    void presentShareHub();
    void presentJoinFlow();
    QWidget *shareHub() const;
    QWidget *shareDialog() const;
    QWidget *joinDialog() const;
    QWidget *coachInfoPopup() const;
    // The open panel for a .flow file, then the import.
    void importFlowFile();
    // The export checks, the folder chooser, then the export.
    void exportSelectedFlows();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showPage(const QString &page);
    void openDebateSetup();
    void returnPressed();
    QWidget *buildPlaceholderPage(const QString &page);
    // The connector page in place of a research page switched off for the account.
    QWidget *buildGatedPage(const QString &page);

    FlowAction m_onFileSelect;
    TemplateAction m_onTemplateSelect;
    FlowAction m_onNewFlowCreated;
    DashboardModel *m_model = nullptr;

    QStackedLayout *m_root = nullptr;
    QWidget *m_base = nullptr;
    DashboardSidebar *m_sidebar = nullptr;
    QStackedWidget *m_content = nullptr;
    DashboardHomePage *m_home = nullptr;
    QWidget *m_aiPage = nullptr;
    QWidget *m_cardCutterPage = nullptr;
    QWidget *m_transientPage = nullptr;
    QWidget *m_fullWindowPage = nullptr;
    QPointer<QWidget> m_setup;
    QPointer<AuthManager> m_auth;
    DashboardOverlayLayer *m_overlays = nullptr;
    DashboardAlertPresenter *m_alertPresenter = nullptr;
    DashboardSheetPresenter *m_sheetPresenter = nullptr;
    bool m_appeared = false;
};

} // namespace qs
