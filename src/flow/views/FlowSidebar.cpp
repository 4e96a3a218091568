#include "flow/views/FlowSidebar.h"

#include "flow/FlowEditorModel.h"
#include "flow/FlowNoteStyle.h"
#include "flow/views/FlowPrinting.h"
#include "flow/views/FlowView.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

namespace {

// The open sidebar's right edge: dragging sets its width (212...340), kept
// for the next editor under "flowWorkspace.sidebarWidth".
class SidebarResizeHandle : public QWidget {
public:
    SidebarResizeHandle(FlowEditorModel &model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        setCursor(Qt::SizeHorCursor);
        setToolTip(QStringLiteral("Drag to resize the sidebar"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_startX = event->globalPosition().x();
        m_startWidth = m_model.sidebarWidth;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_model.setSidebarWidth(m_startWidth + event->globalPosition().x() - m_startX, false);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_model.setSidebarWidth(m_model.sidebarWidth); }

private:
    FlowEditorModel &m_model;
    double m_startX = 0;
    double m_startWidth = 0;
};

QPushButton *actionButton(const QString &symbol, const QString &title)
{
    auto *button = new QPushButton(Icons::icon(symbol, FlowNoteStyle::textSecondary()), title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Fonts::system(13));
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 7px 10px; border: none; "
                                         "border-radius: 8px; color: %1; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(FlowNoteStyle::textPrimary().name(), FlowNoteStyle::softFillHover().name()));
    return button;
}

} // namespace

FlowSidebar::FlowSidebar(FlowEditorModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 10, 8, 12);
    outer->setSpacing(8);

    m_toggle = new QToolButton;
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setIconSize(QSize(16, 16));
    m_toggle->setIcon(Icons::icon(QStringLiteral("sidebar.left"), FlowNoteStyle::textSecondary()));
    m_toggle->setToolTip(QStringLiteral("Show or hide the sidebar (Ctrl+B)"));
    connect(m_toggle, &QToolButton::clicked, this, [this] { m_model.toggleSidebar(); });
    outer->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(6, 4, 6, 0);
    body->setSpacing(4);
    m_name = new QLabel;
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setFont(Fonts::system(17, QFont::Bold));
    body->addWidget(m_name);
    m_facts = new QLabel;
    m_facts->setTextFormat(Qt::PlainText);
    m_facts->setWordWrap(true);
    m_facts->setFont(Fonts::system(12));
    QPalette facts = m_facts->palette();
    facts.setColor(QPalette::WindowText, FlowNoteStyle::textSecondary());
    m_facts->setPalette(facts);
    body->addWidget(m_facts);
    body->addSpacing(14);

    auto *back = actionButton(QStringLiteral("chevron.left"), QStringLiteral("My Flows"));
    connect(back, &QPushButton::clicked, this, [this] { m_model.handleBack(); });
    body->addWidget(back);
    auto *save = actionButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"));
    connect(save, &QPushButton::clicked, this, [this] { m_model.saveCurrentFlow(); });
    body->addWidget(save);
    auto *addRow = actionButton(QStringLiteral("plus"), QStringLiteral("Add Row"));
    connect(addRow, &QPushButton::clicked, this, [this] { m_model.addRow(); });
    body->addWidget(addRow);
    auto *print = actionButton(QStringLiteral("printer"), QStringLiteral("Print"));
    connect(print, &QPushButton::clicked, this, [this] {
        FlowPrintCoordinator::print(m_model.editableFlow(), FlowView::segmentsFor(m_model.editableFlow()), window());
    });
    body->addWidget(print);
    body->addStretch(1);
    outer->addWidget(m_body, 1);
    outer->addStretch(0);
    m_resizeHandle = new SidebarResizeHandle(m_model, this);
    refresh();
}

void FlowSidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_resizeHandle->setGeometry(width() - 4, 0, 4, height());
    m_resizeHandle->raise();
}

void FlowSidebar::refresh()
{
    const SavedFlow &flow = m_model.editableFlow();
    m_body->setVisible(!m_model.isSidebarCollapsed);
    m_resizeHandle->setVisible(!m_model.isSidebarCollapsed);
    m_name->setText(flow.name.isEmpty() ? QStringLiteral("Untitled Ziri") : flow.name);
    QStringList facts;
    if (!QString(flow.format).isEmpty())
        facts << flow.format;
    if (flow.side)
        facts << *flow.side;
    facts << (flow.flowData.size() == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(flow.flowData.size()));
    m_facts->setText(facts.join(QStringLiteral("  ·  ")));
}

void FlowSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FlowNoteStyle::panelBackground());
    painter.fillRect(QRect(width() - 1, 0, 1, height()), FlowNoteStyle::gridLine());
}

} // namespace qs
