#include "formats/views/SetupControls.h"

#include "platform/DesignTokens.h"
#include "formats/views/TemplateEditorPalette.h"
#include "platform/Icons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>

namespace qs {

namespace {

QString rgba(const QColor &c, qreal opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

} // namespace

SetupSegmentedControl::SetupSegmentedControl(const QStringList &options, int selection,
                                             std::function<void(int)> action, QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    setObjectName(QStringLiteral("setupSegmented"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(33);
    setStyleSheet(QStringLiteral("#setupSegmented { background: white; border: 1px solid %1; border-radius: 7px; }")
                      .arg(rgba(Color::hex(0xDCD8D3))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    setOptions(options, selection);
}

void SetupSegmentedControl::setOptions(const QStringList &options, int selection)
{
    if (options.size() != m_segments.size()) {
        qDeleteAll(m_segments);
        m_segments.clear();
        for (int i = 0; i < options.size(); ++i) {
            auto *button = new QPushButton(this);
            button->setMinimumHeight(31);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, [this, i] {
                if (m_action)
                    m_action(i);
            });
            layout()->addWidget(button);
            m_segments.append(button);
        }
    }
    for (int i = 0; i < options.size(); ++i)
        m_segments.at(i)->setText(options.at(i));
    m_selection = selection;
    restyle();
}

void SetupSegmentedControl::restyle()
{
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool selected = i == m_selection;
        QPushButton *b = m_segments.at(i);
        b->setFont(editorpalette::uiFont(12, selected ? QFont::Bold : QFont::Medium));
        b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                   "border-radius: 4px; }")
                                        .arg(rgba(Color::hex(0x2C2925)))
                                  : QStringLiteral("QPushButton { background: transparent; color: %1; border: none; }")
                                        .arg(rgba(Color::hex(0x252525))));
    }
}

StartRoundButton::StartRoundButton(const QColor &tint, QWidget *parent) : QPushButton(parent), m_tint(tint)
{
    setObjectName(QStringLiteral("startRound"));
    setText(QStringLiteral("Start Round"));
    setIcon(Icons::icon(QStringLiteral("arrow.right"), Qt::white));
    setIconSize(QSize(18, 18));
    setLayoutDirection(Qt::RightToLeft); // the arrow follows the text
    setFont(editorpalette::uiFont(18, QFont::Bold));
    setFixedSize(391, 44);
    setCursor(Qt::PointingHandCursor);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    setGraphicsEffect(shadow);
    restyle();
}

void StartRoundButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    restyle();
    QPushButton::enterEvent(event);
}

void StartRoundButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    restyle();
    QPushButton::leaveEvent(event);
}

void StartRoundButton::restyle()
{
    setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 9px; "
                                 "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                      .arg(rgba(m_tint), rgba(m_tint, m_hovering ? 0.82 : 1.0)));
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect())) {
        QColor c = m_tint;
        c.setAlphaF(m_hovering ? 0.42f : 0.18f);
        shadow->setColor(c);
        shadow->setBlurRadius(m_hovering ? 16 : 10);
        shadow->setOffset(0, m_hovering ? 8 : 5);
    }
}

FittedLabel::FittedLabel(const QString &text, qreal minimumScale, QWidget *parent)
    : QLabel(text, parent), m_minimumScale(qBound(0.1, minimumScale, 1.0))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QFont FittedLabel::shownFont() const
{
    QFont f = font();
    const qreal base = f.pointSizeF();
    if (base <= 0) // a pixel-sized font is drawn as it is and only cut
        return f;
    const int room = contentsRect().width();
    for (qreal scale = 1.0; scale >= m_minimumScale - 0.001; scale -= 0.05) {
        f.setPointSizeF(base * scale);
        if (QFontMetricsF(f).horizontalAdvance(text()) <= room)
            return f;
    }
    f.setPointSizeF(base * m_minimumScale);
    return f;
}

QString FittedLabel::shownText() const
{
    return QFontMetrics(shownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize FittedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void FittedLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event); // the style sheet's fill and border
    QPainter painter(this);
    painter.setFont(shownFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

} // namespace qs
