#include "RootPromptSheet.h"

#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace qs {

RootPromptSheet::RootPromptSheet(const RootPrompt &prompt, QList<std::function<void()>> actions,
                                 std::function<void()> onDismiss, QWidget *parent)
    : QDialog(parent)
{
    connect(this, &QDialog::rejected, this, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    setObjectName(QStringLiteral("RootPromptSheet"));
    setWindowTitle(prompt.title);
    setModal(true);
    const auto &palette = ThemeManager::shared().palette;
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, palette.background);
    setPalette(colours);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignHCenter);
    if (!prompt.symbol.isEmpty()) {
        auto *symbol = new QLabel(this);
        symbol->setPixmap(Icons::pixmap(prompt.symbol, 36, DezoDuduvo::warning(), devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignHCenter);
        layout->addWidget(symbol);
    }
    auto addText = [&](const QString &text, const QFont &font, const QColor &color) {
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setFont(font);
        label->setWordWrap(true);
        label->setFixedWidth(qMin(420, QFontMetrics(font).horizontalAdvance(text) + 2));
        // Aligned layout items do not ask for height-for-width.
        label->setMinimumHeight(label->heightForWidth(label->width()));
        label->setAlignment(Qt::AlignHCenter);
        QPalette labelColours = label->palette();
        labelColours.setColor(QPalette::WindowText, color);
        label->setPalette(labelColours);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    };
    addText(prompt.title, DozoDavadodave::title(), palette.text);
    addText(prompt.message, DozoDavadodave::body(), palette.textSecondary);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->setAlignment(Qt::AlignHCenter);
    for (int i = 0; i < prompt.buttons.size(); ++i) {
        const RootPromptButton &spec = prompt.buttons.at(i);
        const auto style = spec.role == RootPromptButton::Role::Primary ? VavaDaveviRerad::Primary
                                                                        : VavaDaveviRerad::Secondary;
        auto *button = new ZazeVurora(spec.title, spec.symbol, style, this);
        const std::function<void()> action = i < actions.size() ? actions.at(i) : std::function<void()>();
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            // Close first: the action may raise the next prompt.
            accept();
            if (action)
                action();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);
}

} // namespace qs
