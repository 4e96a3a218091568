#pragma once

#include "core/SavedFlow.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;
class QStackedWidget;

namespace qs {

class AuthManager;
class CoachInfoPopup;
class CoachInfoState;
class DashboardHomePage;
class DashboardModel;
class DashboardSidebar;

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
    CoachInfoState *coachInfo() const { return m_coachInfo; }
    CoachInfoPopup *coachInfoPopup() const { return m_coachPopup; }

    // Width at which the sidebar turns compact, and the rule's result now.
    bool isSidebarCompact() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showPage(const QString &page);
    void openDebateSetup();
    void returnPressed();
    void refreshCoachPopup();
    void openTeamTournamentInfo();
    QWidget *buildPlaceholderPage(const QString &page);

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
    CoachInfoState *m_coachInfo = nullptr;
    CoachInfoPopup *m_coachPopup = nullptr;
    bool m_appeared = false;
};

} // namespace qs
