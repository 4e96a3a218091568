#include "DashboardHomePage.h"

#include "ContinueHeroCard.h"
#include "DashboardMetricsGrid.h"
#include "DashboardStyle.h"
#include "FramedPanel.h"
#include "MultiSelectActionBar.h"
#include "PaintedButton.h"
#include "SyncStatusChip.h"
#include "TeamHomeInfoSection.h"
#include "YourFlowsToolbar.h"
#include "FlowListItemModel.h"
#include "FlowRowDelegate.h"
#include "NewFlowButton.h"
#include "TemplatesSection.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/DashboardMetrics.h"
#include "dashboard/DashboardTemplates.h"
#include "dashboard/FlowRowRules.h"
#include "dashboard/FlowsPageControls.h"
#include "dashboard/TeamHomeInfo.h"
#include "core/OfflineState.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "formats/CustomTemplateStore.h"
#include "platform/Icons.h"
#include "platform/views/FlowEmptyState.h"
#include "platform/views/Motion.h"
#include "platform/views/Popover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

namespace {

// The account's stars as the row and chip rules take them.
QSet<QString> pinnedIdSet(const DashboardModel &model)
{
    const QStringList stars = model.pinnedFlowIds();
    return QSet<QString>(stars.begin(), stars.end());
}

} // namespace

using namespace dashboardstyle;

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // names and server text are never markup
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

// The header band draws its bottom rule itself.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), DashboardPalette::lineSoft());
    }
};

// The flow list reports where a click or a secondary click landed, so the
// hovered row's quick actions and the row menu can be told apart.
class FlowListView : public QListView {
public:
    using QListView::QListView;
    std::function<void(const QModelIndex &, const QPoint &)> onClick;
    std::function<void(const QModelIndex &, const QPoint &)> onMenu;
    // The row under the pointer, or an invalid index when there is none.
    std::function<void(const QModelIndex &)> onHover;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QListView::mouseReleaseEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() && onClick)
            onClick(index, event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        QListView::mouseMoveEvent(event);
        if (onHover)
            onHover(indexAt(event->position().toPoint()));
    }
    void leaveEvent(QEvent *event) override
    {
        QListView::leaveEvent(event);
        if (onHover)
            onHover({});
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid() && onMenu)
            onMenu(index, event->pos());
    }
};

} // namespace

DashboardHomePage::DashboardHomePage(DashboardModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("DashboardHomePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = buildHeader();
    column->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget(m_scroll);
    m_body->setAutoFillBackground(false);
    m_bodyLayout = new QVBoxLayout(m_body);
    // The column is never squeezed below what its cards need: the page scrolls.
    m_bodyLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_bodyLayout->setSpacing(26);
    m_toolbar = new YourFlowsToolbar(m_body);
    connect(m_toolbar, &YourFlowsToolbar::joinRequested, &m_model, [this] { m_model.presentJoinFlow(); });
    connect(m_toolbar, &YourFlowsToolbar::scopeChosen, &m_model, [this](const QString &scope) {
        m_model.clearMultiSelectionForContextChange();
        m_model.setYourFlowsScope(scope);
    });
    m_bodyLayout->addWidget(m_toolbar);
    m_hero = new ContinueHeroCard(m_body);
    connect(m_hero, &ContinueHeroCard::clicked, this, [this] { emit openFlow(m_hero->flow()); });
    m_bodyLayout->addWidget(m_hero);
    m_metrics = new DashboardMetricsGrid(m_body);
    m_bodyLayout->addWidget(m_metrics);

    TeamHomeInfoState::Services teamServices;
    QPointer<DashboardModel> profileSource(&m_model);
    teamServices.fetchPosts = [profileSource](dashboard::TeamPostsCompletion done) {
        if (profileSource)
            profileSource->fetchTeamPosts(std::move(done));
    };
    teamServices.userId = [] { return VeruRazaraz::shared().getUserIdFromKeychain(); };
    teamServices.teamId = [profileSource]() -> std::optional<QString> {
        const std::optional<UserProfile> profile = profileSource ? profileSource->profile() : std::nullopt;
        return profile ? profile->teamId : std::nullopt;
    };
    m_teamInfoState = new TeamHomeInfoState(std::move(teamServices), this);
    m_teamInfo = new TeamHomeInfoSection(*m_teamInfoState, [this] { emit openTeamHubRequested(); }, m_body);
    m_bodyLayout->addWidget(m_teamInfo);
    connect(m_teamInfoState, &TeamHomeInfoState::changed, this, [this] {
        m_bodyLayout->invalidate();
        m_bodyLayout->activate();
    });
    QPointer<DashboardModel> guarded(&m_model);
    m_templates = new TemplatesSection(
        [guarded](const QString &id) {
            if (guarded)
                guarded->presentNewFlowFromTemplate(id);
        },
        m_body);
    connect(m_templates, &TemplatesSection::editTemplateRequested, &m_model,
            [this](const std::optional<CustomFlowTemplate> &templ) { m_model.presentTemplateEditor(templ); });
    m_bodyLayout->addWidget(m_templates);
    const auto loadTemplates = [this] {
        m_templates->setTemplates(dashboard::dashboardTemplates(CustomTemplateStore::shared().templates()));
    };
    loadTemplates();
    connect(&CustomTemplateStore::shared(), &CustomTemplateStore::templatesChanged, this, loadTemplates);
    m_listSection = buildListSection();
    m_bodyLayout->addWidget(m_listSection);
    m_bodyLayout->addStretch(1);
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll, 1);

    m_actionBar = new MultiSelectActionBar(this);
    new motion::ShadowLayer(m_actionBar, {QColor(0, 0, 0, qRound(0.10 * 255)), 22, {0, 8}, 12});
    connect(m_actionBar, &MultiSelectActionBar::exportRequested, &m_model, &DashboardModel::exportSelectedRequested);
    connect(m_actionBar, &MultiSelectActionBar::deleteRequested, &m_model, &DashboardModel::deleteSelectedFlows);
    connect(m_actionBar, &MultiSelectActionBar::closeRequested, &m_model, [this] {
        if (m_model.isMultiSelectMode())
            m_model.flowOps().toggleMultiSelectMode();
    });
    m_actionBar->hide();
    // 0 in place, 1 below the bottom edge.
    m_actionBarSlide = new motion::Tween(m_actionBar, motion::Curve::spring(0.25, 0.75), 1, [this](qreal) {
        placeActionBar();
    });

    // The chip's disabled state and the action bar follow the operations.
    connect(&m_model.flowOps(), &DashboardFlowOps::stateChanged, this, &DashboardHomePage::refreshChip);
    connect(&m_model.flowOps(), &DashboardFlowOps::stateChanged, this, &DashboardHomePage::refreshActionBar);
    connect(&OfflineState::shared(), &OfflineState::isOfflineChanged, this, &DashboardHomePage::refreshChip);
    connect(&SyncManager::shared(), &SyncManager::syncStatusChanged, this, &DashboardHomePage::refreshChip);

    connect(&m_model, &DashboardModel::flowsChanged, this, &DashboardHomePage::refresh);
    connect(&m_model, &DashboardModel::loadingChanged, this, &DashboardHomePage::refresh);
    connect(&m_model, &DashboardModel::listOptionsChanged, this, &DashboardHomePage::refresh);
    connect(&m_model, &DashboardModel::activeTabChanged, this, &DashboardHomePage::refresh);
    connect(&m_model, &DashboardModel::searchTextChanged, this, &DashboardHomePage::refresh);
    connect(&m_model, &DashboardModel::debouncedSearchTextChanged, this, &DashboardHomePage::refresh);
    refresh();
}

void DashboardHomePage::setClock(Clock now, QTimeZone zone)
{
    m_now = std::move(now);
    m_zone = std::move(zone);
    m_delegate->setClock([this] { return m_now(); });
    refresh();
}

QWidget *DashboardHomePage::buildHeader()
{
    auto *band = new HeaderBand(this);
    band->setFixedHeight(112);
    auto *row = new QHBoxLayout(band);
    row->setSpacing(18);
    auto *text = new QVBoxLayout;
    text->setSpacing(7);
    text->addStretch(1);
    m_date = plainLabel(QString(), avenir(11, QFont::DemiBold, 1.6), DashboardPalette::tertiary(), band);
    m_date->setObjectName(QStringLiteral("DashboardDateLine"));
    text->addWidget(m_date);
    m_title = plainLabel(QString(), avenir(28, QFont::DemiBold), DashboardPalette::primary(), band);
    m_title->setObjectName(QStringLiteral("DashboardTitle"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(m_title);
    text->addStretch(1);
    row->addLayout(text, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(16);
    m_chip = new SyncStatusChip(band);
    connect(m_chip, &SyncStatusChip::probeRequested, this,
            [] { SyncManager::shared().scheduleProbe(0, QStringLiteral("manual"), true); });
    connect(m_chip, &SyncStatusChip::syncRequested, &m_model, [this] { m_model.flowOps().syncAndRefreshFlows(); });
    actions->addWidget(m_chip, 0, Qt::AlignVCenter);
    row->addLayout(actions);
    m_newFlow = new NewFlowButton(band);
    connect(m_newFlow, &NewFlowButton::clicked, this, &DashboardHomePage::showNewFlowMenu);
    actions->addWidget(m_newFlow, 0, Qt::AlignVCenter);
    return band;
}

void DashboardHomePage::showNewFlowMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("NewFlowMenu"));
    QAction *heading = menu->addAction(QStringLiteral("START A NEW FLOW"));
    heading->setEnabled(false);
    for (const dashboard::Template &t : dashboard::dashboardTemplates(CustomTemplateStore::shared().templates())) {
        // The template name can be the user's own text: QAction shows it
        // verbatim apart from "&", which is escaped.
        QString label = t.name;
        label.replace(u'&', QStringLiteral("&&"));
        QAction *action = menu->addAction(Icons::icon(t.icon.value_or(QStringLiteral("square.grid.2x2")), t.tint),
                                          label + QStringLiteral("  —  ") + t.subtitle);
        const QString id = t.id;
        // The menu closes first; setup opens 0.12 s later, bound to the model.
        QPointer<DashboardModel> model(&m_model);
        connect(action, &QAction::triggered, &m_model, [model, id] {
            QTimer::singleShot(120, model.data(), [model, id] {
                if (model)
                    model->presentNewFlowFromTemplate(id);
            });
        });
    }
    m_newFlow->setMenuOpen(true);
    QPointer<NewFlowButton> button(m_newFlow);
    connect(menu, &QMenu::aboutToHide, this, [button] {
        if (button)
            button->setMenuOpen(false);
    });
    // motion: the menu rows rise in one after another.
    menu->popup(m_newFlow->mapToGlobal(QPoint(m_newFlow->width() - menu->sizeHint().width(), m_newFlow->height() + 6)));
}

QWidget *DashboardHomePage::buildListSection()
{
    auto *section = new QWidget(m_body);
    section->setObjectName(QStringLiteral("FlowListSection"));
    m_sectionLayout = new QVBoxLayout(section);
    m_sectionLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionLayout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(2, 0, 2, 0);
    header->setSpacing(8);
    header->addWidget(plainLabel(QStringLiteral("FLOWS"), avenir(11.5, QFont::DemiBold, 1.4), DashboardPalette::tertiary(),
                                 section));
    m_listCount = plainLabel(QString(), system(12, QFont::Medium), DashboardPalette::secondary(), section);
    header->addWidget(m_listCount);
    m_listLoading = plainLabel(QStringLiteral("Loading…"), system(11), DashboardPalette::tertiary(), section);
    header->addWidget(m_listLoading);
    header->addStretch(1);
    // Select All: only in selection mode; every flow the scope and search keep.
    m_selectAll = new PaintedButton({96, 20}, [this](QPainter &p, const PaintedButton &b) {
        const bool all = allVisibleSelected();
        const QColor ink = all ? ThemeManager::userAccent().accent : DashboardPalette::secondary();
        p.setOpacity(b.isEnabled() ? 1.0 : 0.45);
        p.drawPixmap(QPointF(0, b.height() / 2.0 - 6),
                     Icons::pixmap(all ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 12, ink,
                                   b.devicePixelRatioF()));
        p.setFont(system(12, QFont::Medium));
        p.setPen(ink);
        p.drawText(QRectF(17, 0, b.width() - 17, b.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   all ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    }, section);
    m_selectAll->setObjectName(QStringLiteral("SelectAllButton"));
    connect(m_selectAll, &QAbstractButton::clicked, &m_model, [this] { m_model.flowOps().toggleSelectAllVisible(); });
    header->addWidget(m_selectAll);
    auto *selectAllKey = new QShortcut(QKeySequence::SelectAll, section);
    selectAllKey->setContext(Qt::WindowShortcut);
    connect(selectAllKey, &QShortcut::activated, m_selectAll, [this] {
        // The shortcut lives with the button: selection mode, no join dialog.
        if (m_selectAll->isVisible() && m_selectAll->isEnabled())
            m_selectAll->click();
    });
    m_sort = new QToolButton(section);
    m_sort->setObjectName(QStringLiteral("FlowSortMenu"));
    m_sort->setToolTip(QStringLiteral("Sort flows"));
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sort->setIcon(Icons::icon(QStringLiteral("arrow.up.arrow.down"), DashboardPalette::secondary()));
    m_sort->setIconSize(QSize(10, 10));
    m_sort->setFont(system(12, QFont::Medium));
    m_sort->setAutoRaise(true);
    m_sort->setStyleSheet(QStringLiteral("QToolButton { color: #6e6a66; border: none; } "
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *sortMenu = new QMenu(m_sort);
    for (dashboard::SortOption option : dashboard::allSortOptions()) {
        QAction *action = sortMenu->addAction(dashboard::rawValue(option));
        action->setCheckable(true);
        connect(action, &QAction::triggered, &m_model, [this, option] {
            // motion: rows move to their new places (spring).
            m_model.setSortBy(option);
        });
    }
    m_sort->setMenu(sortMenu);
    header->addWidget(m_sort);
    m_selectMode = new PaintedButton({70, 20}, [this](QPainter &p, const PaintedButton &b) {
        const bool on = m_model.isMultiSelectMode();
        const QColor ink = on ? DashboardPalette::primary() : DashboardPalette::secondary();
        p.drawPixmap(QPointF(0, b.height() / 2.0 - 5.5),
                     Icons::pixmap(on ? QStringLiteral("xmark.circle") : QStringLiteral("checkmark.circle"), 11, ink,
                                   b.devicePixelRatioF()));
        p.setFont(system(12, QFont::Medium));
        p.setPen(ink);
        p.drawText(QRectF(16, 0, b.width() - 16, b.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   on ? QStringLiteral("Cancel") : QStringLiteral("Select"));
    }, section);
    m_selectMode->setObjectName(QStringLiteral("SelectModeButton"));
    connect(m_selectMode, &QAbstractButton::clicked, &m_model, [this] { m_model.flowOps().toggleMultiSelectMode(); });
    header->addWidget(m_selectMode);
    m_sectionLayout->addLayout(header);

    auto *card = new FramedPanel(14, DashboardPalette::panel(), DashboardPalette::line(), section);
    m_table = card;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(22, 0, 22, 0);
    columns->setSpacing(18);
    const auto columnLabel = [&](const QString &text, int width, Qt::Alignment align) {
        QLabel *label = plainLabel(text.toUpper(), avenir(10.5, QFont::DemiBold, 0.9), DashboardPalette::tertiary(), card);
        label->setAlignment(align | Qt::AlignVCenter);
        if (width > 0)
            label->setFixedWidth(width);
        columns->addWidget(label, width > 0 ? 0 : 1);
        return label;
    };
    m_markColumn = columnLabel(QString(), 24, Qt::AlignHCenter);
    columnLabel(QStringLiteral("Name"), 0, Qt::AlignLeft);
    columnLabel(QStringLiteral("Debate"), 142, Qt::AlignLeft)->setObjectName(QStringLiteral("WideColumn"));
    columnLabel(QStringLiteral("Collaborators"), 150, Qt::AlignLeft)->setObjectName(QStringLiteral("WideColumn"));
    columnLabel(QStringLiteral("Status"), 104, Qt::AlignLeft);
    columnLabel(QStringLiteral("Updated"), 104, Qt::AlignRight);
    auto *columnRow = new QWidget(card);
    columnRow->setFixedHeight(43);
    columnRow->setLayout(columns);
    cardLayout->addWidget(columnRow);
    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #f0eeea; border: none;"));
    cardLayout->addWidget(rule);

    auto *list = new FlowListView(card);
    m_list = list;
    m_list->setObjectName(QStringLiteral("FlowList"));
    m_listModel = new FlowListItemModel(m_list);
    m_delegate = new FlowRowDelegate(m_list);
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContentsMargins(8, 8, 8, 8);
    list->onClick = [this](const QModelIndex &, const QPoint &pos) { listClicked(pos); };
    // One row fades into its hover state while the previous one fades out (0.12 s).
    const auto repaint = [list](qreal) { list->viewport()->update(); };
    m_hoverIn = new motion::Tween(list, motion::Curve::easeInOut(0.12), 0, repaint);
    m_hoverOut = new motion::Tween(list, motion::Curve::easeInOut(0.12), 0, repaint);
    list->onHover = [this](const QModelIndex &index) {
        const QVariant flow = index.data(FlowListItemModel::FlowRole);
        const QUuid id = flow.isValid() ? flow.value<SavedFlow>().id : QUuid();
        if (id == m_hoveredRow)
            return;
        m_leavingRow = m_hoveredRow;
        m_hoverOut->jumpTo(m_hoverIn->value());
        m_hoverOut->animateTo(0);
        m_hoveredRow = id;
        m_hoverIn->jumpTo(0);
        if (!id.isNull())
            m_hoverIn->animateTo(1);
    };
    m_delegate->setHoverProgress([this](const QModelIndex &index) -> qreal {
        const QVariant flow = index.data(FlowListItemModel::FlowRole);
        if (!flow.isValid())
            return 0;
        const QUuid id = flow.value<SavedFlow>().id;
        if (!m_hoveredRow.isNull() && id == m_hoveredRow)
            return m_hoverIn->value();
        if (!m_leavingRow.isNull() && id == m_leavingRow)
            return m_hoverOut->value();
        return 0;
    });
    list->onMenu = [this](const QModelIndex &index, const QPoint &pos) {
        const QVariant flow = index.data(FlowListItemModel::FlowRole);
        if (flow.isValid())
            showRowMenu(flow.value<SavedFlow>(), index.data(FlowListItemModel::PinnedRole).toBool(),
                        QRect(pos, QSize(1, 1)));
    };
    cardLayout->addWidget(m_list);
    m_sectionLayout->addWidget(card);
    return section;
}

void DashboardHomePage::refreshHeader()
{
    const QDateTime now = m_now();
    const QTime local = now.toTimeZone(m_zone).time();
    m_date->setText(dashboard::dateLine(now, m_zone));
    const std::optional<QString> name = dashboard::greetingName(dashboard::resolvedProfileName(m_model.profile()));
    m_title->setText(dashboard::headerTitle(m_model.activeTab(), local, name));
}

void DashboardHomePage::refreshList()
{
    const bool flowsPage = m_model.activeTab() == QLatin1String("YourFlows");
    m_listSection->setVisible(flowsPage);
    if (!flowsPage)
        return;
    const QList<SavedFlow> filtered = m_model.filteredFlows();
    m_listCount->setText(QString::number(filtered.size()));
    m_listLoading->setVisible(m_model.isLoadingFlows());
    m_sort->setText(dashboard::rawValue(m_model.sortBy()));
    const bool selecting = m_model.isMultiSelectMode();
    m_selectAll->setVisible(selecting);
    m_selectAll->setEnabled(!m_model.showJoinFlowModal());
    m_selectAll->setToolTip(allVisibleSelected() ? QStringLiteral("Deselect all") : QStringLiteral("Select all (⌘A)"));
    m_selectAll->update();
    m_selectMode->setToolTip(selecting ? QStringLiteral("Exit selection mode")
                                       : QStringLiteral("Select multiple flows to delete or export"));
    m_selectMode->update();
    m_markColumn->setVisible(selecting);
    for (QAction *action : m_sort->menu()->actions())
        action->setChecked(action->text() == dashboard::rawValue(m_model.sortBy()));

    if (m_emptyState) {
        m_sectionLayout->removeWidget(m_emptyState);
        m_emptyState->hide();
        m_emptyState->deleteLater();
        m_emptyState = nullptr;
    }
    const dashboard::FlowListState state = m_model.listState();
    m_table->setVisible(state == dashboard::FlowListState::list);
    if (state == dashboard::FlowListState::loading) {
        m_emptyState = new FlowEmptyState(QStringLiteral("arrow.clockwise"), QStringLiteral("Loading flows..."),
                                          QStringLiteral("Fetching your flows from the server"), {}, {}, m_listSection);
    } else if (state == dashboard::FlowListState::empty) {
        const dashboard::EmptyStateContent content =
            dashboard::emptyStateContent(m_model.activeTab(), m_model.yourFlowsScope(), m_model.searchText());
        std::function<void()> action;
        if (!content.actionTitle.isEmpty()) {
            QPointer<DashboardModel> model(&m_model);
            action = [model] {
                if (model)
                    model->presentNewFlow();
            };
        }
        m_emptyState = new FlowEmptyState(content.icon, content.title, content.description, content.actionTitle,
                                          action, m_listSection);
    }
    if (m_emptyState) {
        m_emptyState->setObjectName(QStringLiteral("FlowListEmptyState"));
        m_emptyState->setMinimumHeight(260);
        m_sectionLayout->addWidget(m_emptyState);
        return;
    }
    m_listModel->setGroups(m_model.flowGroups(), {m_model.pendingSyncFlowIds(), pinnedIdSet(m_model),
                                                  m_model.selectedFlowIds(), m_model.isMultiSelectMode()});
    // The page scrolls, not the list: the list is as tall as its rows.
    int height = 16;
    for (int row = 0; row < m_listModel->rowCount(); ++row)
        height += m_delegate->sizeHint(QStyleOptionViewItem(), m_listModel->index(row)).height();
    m_list->setFixedHeight(height);
}

void DashboardHomePage::refresh()
{
    refreshHeader();
    const std::optional<SavedFlow> hero = m_model.continueFlow();
    m_hero->setVisible(hero.has_value());
    if (hero) {
        // motion: the card rises in (spring 0.5 s, damping 0.85).
        m_hero->setFlow(*hero, dashboard::heroMetaText(*hero, m_now(), m_zone));
    }
    const bool flowsPage = m_model.activeTab() == QLatin1String("YourFlows");
    m_templates->setVisible(!flowsPage);
    m_toolbar->setVisible(flowsPage);
    m_metrics->setVisible(flowsPage);
    m_teamInfo->setVisible(!flowsPage);
    if (flowsPage) {
        m_toolbar->setChips(
            dashboard::scopeChips(m_model.recentFlows(), pinnedIdSet(m_model), m_model.yourFlowsScope()));
    } else if (isVisible() && !m_teamInfoShown) {
        // The section fetches each time it comes on screen.
        m_teamInfoShown = true;
        m_teamInfoState->appear();
    }
    if (flowsPage)
        m_teamInfoShown = false;
    refreshChip();
    refreshActionBar();
    refreshList();
    applyColumn();
    m_templates->updateGeometry();
    // Rows came and went: the cached heights of the section and its card in
    // the layouts above them are stale until they are told.
    m_list->updateGeometry();
    m_table->updateGeometry();
    m_listSection->updateGeometry();
    m_bodyLayout->invalidate();
    m_bodyLayout->activate();
}

void DashboardHomePage::applyColumn()
{
    if (m_model.activeTab() == QLatin1String("YourFlows")) {
        const int columns = dashboard::homeRowPlan(dashboard::columnLayout(width()).column).metricColumns;
        m_metrics->setMetrics(dashboard::dashboardMetrics(m_model.recentFlows(), m_now(), m_zone), columns);
    }
    const int available = width();
    const dashboard::ColumnLayout layout = dashboard::columnLayout(available);
    const int side = layout.padding + std::max(0, (available - 2 * layout.padding - layout.column) / 2);
    m_header->layout()->setContentsMargins(side, 0, side, 0);
    m_bodyLayout->setContentsMargins(side, 26, side, 40);
    m_bodyLayout->setSpacing(dashboard::homeRowPlan(layout.column).rowSpacing);
    const bool wide = layout.column > 700;
    for (QLabel *label : m_table->findChildren<QLabel *>(QStringLiteral("WideColumn")))
        label->setVisible(wide);
}

void DashboardHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyColumn();
    placeActionBar();
}

void DashboardHomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void DashboardHomePage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The tournament info fetches again when the page comes back.
    m_teamInfoShown = false;
}

void DashboardHomePage::accountChanged()
{
    m_teamInfoState->accountChanged();
    refresh();
}

bool DashboardHomePage::allVisibleSelected() const
{
    const QList<SavedFlow> visible = m_model.filteredFlows();
    if (visible.isEmpty())
        return false;
    return std::all_of(visible.begin(), visible.end(),
                       [this](const SavedFlow &f) { return m_model.selectedFlowIds().contains(f.id); });
}

void DashboardHomePage::refreshChip()
{
    m_chip->setChip(dashboard::syncChip(OfflineState::shared().isOffline(), SyncManager::shared().syncStatus(),
                                        m_model.flowOps().headerSyncDisabled()));
}

void DashboardHomePage::refreshActionBar()
{
    const DashboardFlowOps &ops = m_model.flowOps();
    const dashboard::ActionBarState state =
        dashboard::actionBarState(m_model.isMultiSelectMode(), int(m_model.selectedFlowIds().size()),
                                  ops.isBulkDeleting(), ops.isBulkExporting(), ops.pendingBulkDeleteCount());
    m_actionBar->setState(state);
    placeActionBar();
    const bool shown = state.visible && m_model.activeTab() == QLatin1String("YourFlows");
    if (shown == m_actionBarShown)
        return;
    m_actionBarShown = shown;
    // The bar comes up from the bottom edge while fading in, and leaves the
    // same way (snappy spring).
    const motion::Curve curve = motion::Curve::spring(0.25, 0.75);
    QPointer<MultiSelectActionBar> bar(m_actionBar);
    if (shown)
        m_actionBar->show();
    m_actionBarSlide->setCurve(curve);
    m_actionBarSlide->animateTo(shown ? 0 : 1);
    motion::fade(m_actionBar, shown ? 0 : 1, shown ? 1 : 0, curve, [bar, shown] {
        if (bar && !shown)
            bar->hide();
    });
}

void DashboardHomePage::placeActionBar()
{
    m_actionBar->adjustSize();
    const qreal below = m_actionBarSlide ? m_actionBarSlide->value() : 0;
    const int y = height() - 24 - m_actionBar->height();
    m_actionBar->move((width() - m_actionBar->width()) / 2, y + qRound(below * (24 + m_actionBar->height())));
    m_actionBar->raise();
}

void DashboardHomePage::listClicked(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    const QVariant value = index.data(FlowListItemModel::FlowRole);
    if (!value.isValid())
        return;
    const SavedFlow flow = value.value<SavedFlow>();
    const bool multiSelect = m_listModel->multiSelect();
    const QRect rect = m_list->visualRect(index);
    switch (FlowRowDelegate::hitTest(rect, multiSelect, pos)) {
    case FlowRowDelegate::Hit::star:
        m_model.togglePin(flow);
        return;
    case FlowRowDelegate::Hit::share:
        m_model.flowOps().presentShare(flow);
        return;
    case FlowRowDelegate::Hit::more:
        showRowMenu(flow, index.data(FlowListItemModel::PinnedRole).toBool(),
                    FlowRowDelegate::geometry(rect, false).more);
        return;
    case FlowRowDelegate::Hit::row:
        break;
    }
    if (multiSelect)
        m_model.flowOps().toggleFlowSelection(flow);
    else
        emit openFlow(flow);
}

void DashboardHomePage::showRowMenu(const SavedFlow &flow, bool pinned, const QRect &anchor)
{
    auto *menu = new Popover(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("FlowRowMenu"));
    auto *column = qobject_cast<QVBoxLayout *>(menu->layout());
    QPointer<DashboardModel> model(&m_model);
    QPointer<Popover> guard(menu);
    for (const dashboard::RowMenuItem &item : dashboard::rowMenuItems({pinned})) {
        if (item.action == dashboard::RowAction::divider) {
            auto *rule = new QWidget(menu);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette colours = rule->palette();
            colours.setColor(QPalette::Window, DashboardPalette::lineSoft());
            rule->setPalette(colours);
            column->addSpacing(4);
            column->addWidget(rule);
            column->addSpacing(4);
            continue;
        }
        const QColor ink = item.destructive ? DashboardPalette::errorInk() : DashboardPalette::primary();
        const QFont font = system(13);
        const int width = 10 + 14 + 10 + QFontMetrics(font).horizontalAdvance(item.label) + 16;
        auto *row = new PaintedButton({std::max(width, 180), 30}, [item, ink, font](QPainter &p, const PaintedButton &b) {
            if (b.hovered())
                p.fillPath(rounded(QRectF(b.rect()).adjusted(2, 1, -2, -1), 7), DashboardPalette::hoverFill());
            p.drawPixmap(QPointF(10, b.height() / 2.0 - 7), Icons::pixmap(item.symbol, 14, ink, b.devicePixelRatioF()));
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(34, 0, b.width() - 34, b.height()), Qt::AlignLeft | Qt::AlignVCenter, item.label);
        }, menu);
        row->setObjectName(QStringLiteral("RowMenuItem"));
        row->setAccessibleName(item.label);
        const dashboard::RowAction action = item.action;
        connect(row, &QAbstractButton::clicked, menu, [model, guard, flow, action] {
            if (guard)
                guard->close();
            if (!model)
                return;
            switch (action) {
            case dashboard::RowAction::share:
                model->flowOps().presentShare(flow);
                break;
            case dashboard::RowAction::teamPrep:
                model->flowOps().addFlowToTeamPrep(flow);
                break;
            case dashboard::RowAction::duplicate:
                model->flowOps().duplicateFlow(flow);
                break;
            case dashboard::RowAction::togglePin:
                model->togglePin(flow);
                break;
            case dashboard::RowAction::remove:
                model->alerts().confirmDelete(flow);
                break;
            case dashboard::RowAction::divider:
                break;
            }
        });
        column->addWidget(row);
    }
    menu->openAt(m_list->viewport(), anchor, 4);
}

} // namespace qs
