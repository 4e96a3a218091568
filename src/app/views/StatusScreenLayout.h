#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace qs {
class ZazeVurora;
}

namespace qs::statusscreen {

// The layout the loading, offline and error screens share: the palette's
// background filling the window and a centred column, 20 px between items.
QVBoxLayout *makeCentredColumn(QWidget *screen, int padding);
QLabel *makeText(const QString &text, const QFont &font, const QColor &color, QWidget *parent, int maxWidth = 0);
QLabel *makeSymbol(const QString &symbol, int size, const QColor &color, QWidget *parent);

// The offline and error screens: a symbol, a title, a text of at most
// 350 px and a "Retry" button, padded 32 px; returns the button.
ZazeVurora *buildProblemScreen(QWidget *screen, const QString &symbol, const QColor &symbolColor,
                               const QString &title, const QString &text, std::function<void()> onRetry);

} // namespace qs::statusscreen
