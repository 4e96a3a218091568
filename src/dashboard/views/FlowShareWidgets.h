#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace qs::motion {
class Tween;
}

namespace qs::sharewidgets {

// The gradient band atop the share, join and hub dialogs: the theme's hero
// gradient with a glow from the top-left corner, an emblem (ring, disc,
// symbol), a title and a subtitle.
class HeroBand : public QWidget {
    Q_OBJECT
public:
    HeroBand(int height, int glowRadius, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &subtitle);
    void setSymbol(const QString &symbol, int size);
    // 0: ring at rest; 1: ring swollen and faded.
    void setPulse(qreal pulse) { m_pulse = pulse; update(); }
    void setRingRest(qreal scale, qreal opacity) { m_restScale = scale; m_restOpacity = opacity; update(); }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_glowRadius;
    QString m_title;
    QString m_subtitle;
    QString m_symbol;
    int m_symbolSize = 24;
    qreal m_pulse = 0;
    qreal m_restScale = 1.0;
    qreal m_restOpacity = 0.42;
};

// A full-width button drawn with the dialogs' gradient fill (or a solid
// colour), white label and symbol, pressed at 0.98.
class FillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FillButton(QWidget *parent = nullptr);
    void setContent(const QString &symbol, const QString &text, bool spinner = false);
    void setSolid(const QColor &colour) { m_solid = colour; update(); }
    void clearSolid() { m_solid = QColor(); update(); }
    QSize sizeHint() const override { return {200, 46}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_spinner = false;
    QColor m_solid;
};

// Two equal segments (Online / Offline, Share / Join) on a tinted track.
class SegmentPicker : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString symbol;
        QString title;
        QString objectName;
    };
    SegmentPicker(const QList<Segment> &segments, int segmentHeight, int trackRadius, int tileRadius,
                  QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    QAbstractButton *segment(int index) const;

signals:
    void segmentClicked(int index);

private:
    QList<QAbstractButton *> m_buttons;
    int m_selected = 0;
};

// A plain line of symbol and text in one colour.
class SymbolLine : public QWidget {
    Q_OBJECT
public:
    explicit SymbolLine(QWidget *parent = nullptr);
    void set(const QString &symbol, const QString &text, const QColor &colour, const QFont &font);
    QString text() const;

private:
    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace qs::sharewidgets
