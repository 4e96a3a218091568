#include "StatusScreenLayout.h"

#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace qs::statusscreen {

namespace {
constexpr int kPadding = 32;
constexpr int kSymbolSize = 48;
constexpr int kTextWidth = 350;
} // namespace


QVBoxLayout *makeCentredColumn(QWidget *screen, int padding)
{
    screen->setAutoFillBackground(true);
    QPalette colours = screen->palette();
    colours.setColor(QPalette::Window, ThemeManager::shared().palette.background);
    screen->setPalette(colours);

    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setSpacing(20);
    column->setAlignment(Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(1);
    return column;
}

QLabel *makeText(const QString &text, const QFont &font, const QColor &color, QWidget *parent, int maxWidth)
{
    auto *label = new QLabel(parent);
    // Server messages are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    if (maxWidth > 0) {
        // A wrapping label in a centred column needs its width set, or the
        // layout squeezes it and cuts lines off.
        label->setWordWrap(true);
        label->setFixedWidth(qMin(maxWidth, QFontMetrics(font).horizontalAdvance(text) + 2));
        // Aligned layout items do not ask for height-for-width.
        label->setMinimumHeight(label->heightForWidth(label->width()));
    }
    return label;
}

QLabel *makeSymbol(const QString &symbol, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(symbol, size, color, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

ZazeVurora *buildProblemScreen(QWidget *screen, const QString &symbol, const QColor &symbolColor,
                               const QString &title, const QString &text, std::function<void()> onRetry)
{
    const auto &palette = ThemeManager::shared().palette;
    auto *column = statusscreen::makeCentredColumn(screen, kPadding);
    column->addWidget(statusscreen::makeSymbol(symbol, kSymbolSize, symbolColor, screen));
    column->addWidget(statusscreen::makeText(title, DozoDavadodave::title(), palette.text, screen));
    column->addWidget(statusscreen::makeText(text, DozoDavadodave::body(), palette.textSecondary, screen, kTextWidth),
                      0, Qt::AlignHCenter);
    auto *retry = new ZazeVurora(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"), VavaDaveviRerad::Primary,
                                 screen);
    QObject::connect(retry, &QAbstractButton::clicked, screen, [onRetry] {
        if (onRetry)
            onRetry();
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return retry;
}

} // namespace qs::statusscreen
