#include "FlowEmptyState.h"

#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace qs {

namespace {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

} // namespace

FlowEmptyState::FlowEmptyState(const QString &icon, const QString &title, const QString &description,
                               const QString &actionTitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    const auto &palette = ThemeManager::shared().palette;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignCenter);

    auto *symbol = new QLabel(this);
    symbol->setPixmap(Icons::pixmap(icon, 40, palette.textTertiary, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    layout->addWidget(symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(textLabel(title, DozoDavadodave::heading(), palette.text, this));
    auto *body = textLabel(description, DozoDavadodave::body(), palette.textSecondary, this);
    body->setWordWrap(true);
    body->setFixedWidth(qMin(300, QFontMetrics(body->font()).horizontalAdvance(description) + 2));
    // Aligned layout items do not ask for height-for-width.
    body->setMinimumHeight(body->heightForWidth(body->width()));
    texts->addWidget(body, 0, Qt::AlignHCenter);
    layout->addLayout(texts);

    if (!actionTitle.isEmpty() && action) {
        m_button = new ZazeVurora(actionTitle, {}, VavaDaveviRerad::Secondary, this);
        connect(m_button, &QAbstractButton::clicked, this, [action] { action(); });
        layout->addWidget(m_button, 0, Qt::AlignHCenter);
    }
}

} // namespace qs
