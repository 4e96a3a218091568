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

class ContinueHeroCard;
class DashboardModel;
class FlowListItemModel;
class FlowRowDelegate;
class NewFlowButton;
class TemplatesSection;

// The "Home" and "YourFlows" pages: the header band (date line, greeting,
// new-flow button) above a scrolling column with the continue card and, on
// "YourFlows", the flow list.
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

    void refresh();

signals:
    void openFlow(const qs::SavedFlow &flow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildListSection();
    void showNewFlowMenu();
    void refreshHeader();
    void refreshList();
    void applyColumn();

    DashboardModel &m_model;
    Clock m_now;
    QTimeZone m_zone = QTimeZone::systemTimeZone();

    QWidget *m_header = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_title = nullptr;
    NewFlowButton *m_newFlow = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    ContinueHeroCard *m_hero = nullptr;
    TemplatesSection *m_templates = nullptr;

    QWidget *m_listSection = nullptr;
    QLabel *m_listCount = nullptr;
    QLabel *m_listLoading = nullptr;
    QToolButton *m_sort = nullptr;
    QWidget *m_table = nullptr;
    QListView *m_list = nullptr;
    FlowListItemModel *m_listModel = nullptr;
    FlowRowDelegate *m_delegate = nullptr;
    QWidget *m_emptyState = nullptr;
    QVBoxLayout *m_sectionLayout = nullptr;
};

} // namespace qs
