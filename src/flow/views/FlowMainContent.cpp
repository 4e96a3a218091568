#include "flow/views/FlowMainContent.h"

#include "flow/FlowEditorModel.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/FlowNoteStyle.h"
#include "flow/FlowWorkspaceLayout.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowToolbar.h"
#include "flow/views/FlowToolbarBinding.h"
#include "flow/views/SplitDividerHandle.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qs {

FlowMainContent::FlowMainContent(FlowEditorModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_splitFraction(FlowWorkspaceLayout::storedSplitFraction())
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FlowNoteStyle::gridBackground());
    setPalette(pal);

    m_toolbar = new FlowToolbar(this);
    connect(m_toolbar, &FlowToolbar::backRequested, this, [this] { m_model.handleBack(); });
    connect(m_toolbar, &FlowToolbar::saveRequested, this, [this] { m_model.saveCurrentFlow(); });
    connect(m_toolbar, &FlowToolbar::splitToggled, this, [this] {
        // motion: split toggle spring
        m_model.setSplitView(!m_model.isSplitView);
    });
    connect(m_toolbar, &FlowToolbar::aiToggled, this, [this] { m_model.setShowAIPanel(!m_model.showAIPanel); });
    connect(m_toolbar, &FlowToolbar::commentsToggled, this, [this] {
        m_model.showCommentsPanel = !m_model.showCommentsPanel;
        emit m_model.changed();
    });

    m_grid = new FlowGridArea(m_model, m_registry, this);
    new FlowToolbarBinding(*m_toolbar, m_model, [this] { return m_segments; }, this);
    m_divider = new SplitDividerHandle(this);
    m_divider->setFraction(m_splitFraction);
    connect(m_divider, &SplitDividerHandle::fractionChanged, this, [this](double fraction) {
        m_splitFraction = fraction;
        layoutPanes();
    });

    m_documents = new QWidget(this);
    m_documents->setAutoFillBackground(true);
    QPalette docs = m_documents->palette();
    docs.setColor(QPalette::Window, FlowNoteStyle::cardBackground());
    m_documents->setPalette(docs);
    auto *docsLayout = new QVBoxLayout(m_documents);
    docsLayout->addStretch(1);
    auto *docsIcon = new QLabel;
    docsIcon->setPixmap(Icons::icon(QStringLiteral("doc.text"), FlowNoteStyle::textTertiary()).pixmap(28, 28));
    docsIcon->setAlignment(Qt::AlignCenter);
    docsLayout->addWidget(docsIcon);
    auto *docsTitle = new QLabel(QStringLiteral("Speech documents"));
    docsTitle->setAlignment(Qt::AlignCenter);
    docsTitle->setFont(Fonts::system(14, QFont::DemiBold));
    docsLayout->addWidget(docsTitle);
    auto *docsHint = new QLabel(QStringLiteral("Open a case document here to read it beside the flow."));
    docsHint->setAlignment(Qt::AlignCenter);
    docsHint->setWordWrap(true);
    docsHint->setFont(Fonts::system(12));
    QPalette hint = docsHint->palette();
    hint.setColor(QPalette::WindowText, FlowNoteStyle::textSecondary());
    docsHint->setPalette(hint);
    docsLayout->addWidget(docsHint);
    docsLayout->addStretch(2);

    QPointer<FlowMainContent> self(this);
    m_model.flushGridEdits = [self] {
        if (self)
            self->m_grid->flush();
    };
    refresh();
}

FlowMainContent::~FlowMainContent()
{
    FlowGridFlushCoordinator::shared().unregisterGrid(gridFlushToken);
}

void FlowMainContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<FlowMainContent> self(this);
    FlowGridFlushCoordinator::shared().registerGrid(
        gridFlushToken,
        [self] {
            if (self)
                self->m_grid->flush();
        },
        [self]() -> std::optional<SavedFlow> {
            if (!self)
                return std::nullopt;
            return self->m_model.editableFlow();
        });
}

void FlowMainContent::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    FlowGridFlushCoordinator::shared().unregisterGrid(gridFlushToken);
}

void FlowMainContent::setSegments(const QStringList &segments)
{
    m_segments = segments;
    m_grid->setSegments(segments);
}

void FlowMainContent::setResponsiveLayout(const FlowResponsiveLayout &layout)
{
    m_layout = layout;
    m_toolbar->setDensity(layout.toolbarDensity);
    refresh();
}

void FlowMainContent::refresh()
{
    const SavedFlow &flow = m_model.editableFlow();
    m_toolbar->setFlowName(flow.name);
    m_toolbar->setSaveStatus(m_model.saveStatus());
    m_toolbar->setToggles(m_model.isSplitView, m_layout.splitSupported, m_model.showAIPanel,
                          m_model.showCommentsPanel);
    // Split view leaves the grid less room: flexible columns stay readable.
    m_grid->setMinCellWidthOverride(m_model.isSplitView ? std::optional<double>(200) : std::nullopt);
    m_grid->refresh();
    layoutPanes();
}

void FlowMainContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void FlowMainContent::layoutPanes()
{
    const int top = m_toolbar->height();
    m_toolbar->setGeometry(0, 0, width(), top);
    const int paneHeight = std::max(0, height() - top);
    const bool split = m_model.isSplitView;
    m_divider->setVisible(split);
    m_documents->setVisible(split);
    if (!split) {
        m_grid->setGeometry(0, top, width(), paneHeight);
        return;
    }
    const int flowWidth = int(FlowWorkspaceLayout::flowPaneWidth(m_splitFraction, width()));
    const int dividerWidth = int(FlowWorkspaceLayout::kDividerWidth);
    m_divider->setContainerWidth(width());
    m_divider->setFraction(m_splitFraction);
    m_grid->setGeometry(0, top, flowWidth, paneHeight);
    m_divider->setGeometry(flowWidth, top, dividerWidth, paneHeight);
    m_documents->setGeometry(flowWidth + dividerWidth, top, std::max(0, width() - flowWidth - dividerWidth),
                             paneHeight);
}

} // namespace qs
