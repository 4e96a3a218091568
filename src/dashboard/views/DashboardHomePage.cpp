#include "DashboardHomePage.h"

#include "ContinueHeroCard.h"
#include "DashboardStyle.h"
#include "FlowListItemModel.h"
#include "FlowRowDelegate.h"
#include "NewFlowButton.h"
#include "TemplatesSection.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/DashboardTemplates.h"
#include "formats/CustomTemplateStore.h"
#include "platform/Icons.h"
#include "platform/views/FlowEmptyState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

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

// The list surface: a white card with a soft edge.
class TableCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(rounded(frame, 14), DashboardPalette::panel());
        p.setPen(QPen(DashboardPalette::line(), 1));
        p.drawPath(rounded(frame, 14));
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
    m_bodyLayout->setSpacing(26);
    m_hero = new ContinueHeroCard(m_body);
    connect(m_hero, &ContinueHeroCard::clicked, this, [this] { emit openFlow(m_hero->flow()); });
    m_bodyLayout->addWidget(m_hero);
    QPointer<DashboardModel> guarded(&m_model);
    m_templates = new TemplatesSection(
        [guarded](const QString &id) {
            if (guarded)
                guarded->presentNewFlowFromTemplate(id);
        },
        m_body);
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
    m_newFlow = new NewFlowButton(band);
    connect(m_newFlow, &NewFlowButton::clicked, this, &DashboardHomePage::showNewFlowMenu);
    row->addWidget(m_newFlow, 0, Qt::AlignVCenter);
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
    m_sectionLayout->addLayout(header);

    auto *card = new TableCard(section);
    m_table = card;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(22, 12, 22, 10);
    columns->setSpacing(12);
    const auto columnLabel = [&](const QString &text, int width, Qt::Alignment align) {
        QLabel *label = plainLabel(text.toUpper(), avenir(10.5, QFont::DemiBold, 0.9), DashboardPalette::tertiary(), card);
        label->setAlignment(align | Qt::AlignVCenter);
        if (width > 0)
            label->setFixedWidth(width);
        columns->addWidget(label, width > 0 ? 0 : 1);
        return label;
    };
    columnLabel(QStringLiteral("Name"), 0, Qt::AlignLeft);
    columnLabel(QStringLiteral("Debate"), 142, Qt::AlignLeft)->setObjectName(QStringLiteral("WideColumn"));
    columnLabel(QStringLiteral("Collaborators"), 150, Qt::AlignLeft)->setObjectName(QStringLiteral("WideColumn"));
    columnLabel(QStringLiteral("Status"), 104, Qt::AlignLeft);
    columnLabel(QStringLiteral("Updated"), 104, Qt::AlignRight);
    cardLayout->addLayout(columns);
    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #f0eeea; border: none;"));
    cardLayout->addWidget(rule);

    m_list = new QListView(card);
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
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QVariant flow = index.data(FlowListItemModel::FlowRole);
        if (flow.isValid())
            emit openFlow(flow.value<SavedFlow>());
    });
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
    m_listModel->setGroups(m_model.flowGroups(), m_model.pendingSyncFlowIds());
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
    m_templates->setVisible(m_model.activeTab() != QLatin1String("YourFlows"));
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
}

} // namespace qs
