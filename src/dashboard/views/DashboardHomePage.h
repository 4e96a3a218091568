#pragma once

#include "core/SavedFlow.h"

#include <QDateTime>
#include <QTimeZone>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qs {

namespace motion {
class Tween;
} // namespace motion

class ContinueHeroCard;
class DashboardMetricsGrid;
class DashboardModel;
class MultiSelectActionBar;
class SyncStatusChip;
class TeamHomeInfoSection;
class TeamHomeInfoState;
class YourFlowsToolbar;
class FlowListItemModel;
class FlowRowDelegate;
class NewFlowButton;
class PaintedButton;
class TemplatesSection;

// The "Home" and "YourFlows" pages: the header band (date line, greeting,
// sync chip, new-flow button) above a scrolling column: the continue card;
// on "Home" the team's tournament info and the templates; on "YourFlows" the
// toolbar, the metrics and the flow list, with the selection's action bar
// floating over the bottom edge.
class DashboardHomePage : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    DashboardHomePage(DashboardModel &model, QWidget *parent = nullptr);

    // Tests fix the moment and the zone the header and dates are taken in.
    void setClock(Clock now, QTimeZone zone);

    QLabel *titleLabel() const { return m_title; }
    QLabel *dateLabel() const { return m_date; }
    ContinueHeroCard *heroCard() const { return m_hero; }
    NewFlowButton *newFlowButton() const { return m_newFlow; }
    QListView *flowListView() const { return m_list; }
    FlowListItemModel *flowListModel() const { return m_listModel; }
    QWidget *listSection() const { return m_listSection; }
    QWidget *emptyState() const { return m_emptyState; }
    TemplatesSection *templatesSection() const { return m_templates; }
    SyncStatusChip *syncChip() const { return m_chip; }
    YourFlowsToolbar *toolbar() const { return m_toolbar; }
    DashboardMetricsGrid *metricsGrid() const { return m_metrics; }
    TeamHomeInfoSection *teamInfoSection() const { return m_teamInfo; }
    TeamHomeInfoState *teamInfoState() const { return m_teamInfoState; }
    MultiSelectActionBar *actionBar() const { return m_actionBar; }

    // The signed-in user or the profile changed.
    void accountChanged();

    void refresh();

signals:
    void openFlow(const qs::SavedFlow &flow);
    // "View all" / "Open" of the tournament info.
    void openTeamHubRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildListSection();
    void showNewFlowMenu();
    void refreshHeader();
    void refreshList();
    void refreshChip();
    bool allVisibleSelected() const;
    void refreshActionBar();
    void applyColumn();
    void placeActionBar();
    void listClicked(const QPoint &pos);
    void showRowMenu(const SavedFlow &flow, bool pinned, const QRect &anchor);

    DashboardModel &m_model;
    Clock m_now;
    QTimeZone m_zone = QTimeZone::systemTimeZone();

    QWidget *m_header = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_title = nullptr;
    NewFlowButton *m_newFlow = nullptr;
    SyncStatusChip *m_chip = nullptr;
    YourFlowsToolbar *m_toolbar = nullptr;
    DashboardMetricsGrid *m_metrics = nullptr;
    TeamHomeInfoState *m_teamInfoState = nullptr;
    TeamHomeInfoSection *m_teamInfo = nullptr;
    bool m_teamInfoShown = false;
    MultiSelectActionBar *m_actionBar = nullptr;
    motion::Tween *m_actionBarSlide = nullptr;
    motion::Tween *m_hoverIn = nullptr;
    motion::Tween *m_hoverOut = nullptr;
    QUuid m_hoveredRow;
    QUuid m_leavingRow;
    bool m_actionBarShown = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    ContinueHeroCard *m_hero = nullptr;
    TemplatesSection *m_templates = nullptr;

    QWidget *m_listSection = nullptr;
    QLabel *m_listCount = nullptr;
    QLabel *m_listLoading = nullptr;
    QToolButton *m_sort = nullptr;
    PaintedButton *m_selectAll = nullptr;
    PaintedButton *m_selectMode = nullptr;
    QLabel *m_markColumn = nullptr;
    QWidget *m_table = nullptr;
    QListView *m_list = nullptr;
    FlowListItemModel *m_listModel = nullptr;
    FlowRowDelegate *m_delegate = nullptr;
    QWidget *m_emptyState = nullptr;
    QVBoxLayout *m_sectionLayout = nullptr;
};

} // namespace qs
