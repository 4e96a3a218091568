#pragma once

#include "richtext/FormatBarModel.h"
#include "richtext/VerbatimStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

namespace qs::motion {
class HoverProgress;
}

namespace qs {

// The colours the format bar and the gallery draw with. The accent is the
// user's (the application sets it from its theme store); the rest are the
// kit's neutral palette.
struct FormatBarTheme {
    QColor accent;
    QColor background;
    QColor surface;
    QColor text;
    QColor textSecondary;
    QColor textTertiary;
    QColor border;

    static FormatBarTheme standard();
};

// A 28 x 26 toggle chip with a symbol: accent fill at 14 % when active, the
// text colour at 6 % on hover (enabled, inactive chips only). Never takes
// focus; a disabled chip takes no clicks.
class FormatBarChip : public QAbstractButton {
    Q_OBJECT
public:
    FormatBarChip(const QString &symbol, double pointSize, const QString &help, const FormatBarTheme &theme,
                  QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // A coloured bar under the symbol (highlight and text colour chips).
    void setSwatch(const std::optional<QColor> &colour);
    // Text instead of a symbol ("A" of the text colour chip).
    void setLetter(const QString &letter) { m_letter = letter; update(); }
    QSize sizeHint() const override { return {28, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    double m_pointSize;
    FormatBarTheme m_theme;
    bool m_active = false;
    motion::HoverProgress *m_hover = nullptr;
    std::optional<QColor> m_swatch;
    QString m_letter;
};

// One Verbatim style previewed in its own font with its size caption.
class VerbatimStyleChip : public QAbstractButton {
    Q_OBJECT
public:
    VerbatimStyleChip(VerbatimStyle style, const FormatBarTheme &theme, QWidget *parent = nullptr);
    VerbatimStyle style() const { return m_style; }
    QSize sizeHint() const override { return {106, 54}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VerbatimStyle m_style;
    FormatBarTheme m_theme;
    motion::HoverProgress *m_hover = nullptr;
};

// The eight Verbatim styles in two columns; a click hands the style to
// onPick. It applies nothing itself and marks no style as current.
class VerbatimStyleGallery : public QWidget {
    Q_OBJECT
public:
    explicit VerbatimStyleGallery(const FormatBarTheme &theme = FormatBarTheme::standard(), QWidget *parent = nullptr);
    std::function<void(VerbatimStyle)> onPick;
    QList<VerbatimStyleChip *> chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FormatBarTheme m_theme;
    QList<VerbatimStyleChip *> m_chips;
};

} // namespace qs
