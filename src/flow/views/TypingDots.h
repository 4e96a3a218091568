#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>

namespace qs {

namespace motion {
class Tween;
}

// Three small dots that pulse one after another (left to right) while
// someone types; the pulse starts when the dots are shown and runs while
// they are visible.
class TypingDots : public QWidget {
    Q_OBJECT
public:
    explicit TypingDots(const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    qreal dotOpacity(int index) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void flip(int index);

    QColor m_color;
    std::array<motion::Tween *, 3> m_dots{};
    std::array<QTimer *, 3> m_pulses{};
};

} // namespace qs
