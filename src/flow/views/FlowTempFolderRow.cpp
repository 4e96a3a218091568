#include "flow/views/FlowTempFolderRow.h"

#include "flow/FlowTempFolderTrayState.h"
#include "platform/DesignTokens.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

namespace {

const QColor kPrimary = Color::hex(0x161514);
const QColor kTertiary = Color::hex(0x9B9690);
const QColor kHoverFill = Color::hex(0xF2F0ED);

QToolButton *plainButton(const QString &symbol, const QColor &color, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(symbol, color));
    button->setIconSize(QSize(11, 11));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true); // the quick actions keep their place
    button->setSizePolicy(policy);
    return button;
}

} // namespace

FlowTempFolderRow::FlowTempFolderRow(const FlowTempFile &item, Actions actions, const QColor &accent, QWidget *parent)
    : QWidget(parent), m_item(item), m_actions(std::move(actions))
{
    setFixedHeight(36);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);

    auto *symbol = new QLabel(this);
    symbol->setFixedWidth(16);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(Icons::pixmap(FlowTempFolderRowModel::symbolName(item), 12, kTertiary));
    row->addWidget(symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(Fonts::system(11.5, QFont::Medium));
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, kPrimary);
    m_name->setPalette(namePalette);
    m_detail = new QLabel(FlowTempFolderRowModel::detailLine(item), this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(Fonts::system(9.5));
    QPalette detailPalette = m_detail->palette();
    detailPalette.setColor(QPalette::WindowText, kTertiary);
    m_detail->setPalette(detailPalette);
    m_name->setMinimumWidth(1);
    m_detail->setMinimumWidth(1);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    m_open = plainButton(QStringLiteral("arrow.up.forward.app"), accent, QStringLiteral("Open in the default app"), this);
    m_remove = plainButton(QStringLiteral("xmark"), kTertiary, QStringLiteral("Remove from this flow's Temp Folder"), this);
    connect(m_open, &QToolButton::clicked, this, [this] {
        if (m_actions.onOpen)
            m_actions.onOpen();
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_actions.onRemove)
            m_actions.onRemove();
    });
    row->addWidget(m_open);
    row->addWidget(m_remove);
    setHovered(false);
    elideName();
}

void FlowTempFolderRow::setHovered(bool hovered)
{
    m_hovered = hovered;
    // Hidden buttons take no clicks and leave the accessibility tree.
    m_open->setVisible(hovered);
    m_remove->setVisible(hovered);
    update();
}

void FlowTempFolderRow::elideName()
{
    const int width = std::max(1, m_name->width());
    m_name->setText(m_name->fontMetrics().elidedText(m_item.filename, Qt::ElideMiddle, width));
    m_name->setToolTip(m_item.filename);
}

void FlowTempFolderRow::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void FlowTempFolderRow::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void FlowTempFolderRow::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(path, kHoverFill);
}

void FlowTempFolderRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideName();
}

void FlowTempFolderRow::mouseDoubleClickEvent(QMouseEvent *)
{
    if (m_actions.onOpen)
        m_actions.onOpen();
}

void FlowTempFolderRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    auto call = [](const std::function<void()> &f) {
        return [f] {
            if (f)
                f();
        };
    };
    menu.addAction(QStringLiteral("Open"), this, call(m_actions.onOpen));
    menu.addAction(QStringLiteral("Save a Copy\u2026"), this, call(m_actions.onSaveAs));
    if (FlowTempFolderRowModel::canPromote(m_item)) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("Add to Zazo Doviduv"), this, call(m_actions.onPromote));
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove"), this, call(m_actions.onRemove));
    menu.exec(event->globalPos());
}

} // namespace qs
