#pragma once

#include <QColor>
#include <QWidget>

namespace qs {

// The decorative background of scattered paper cards: `density` cards from
// seven fixed placements, tinted with `tint` at `opacity`. It takes no input.
class RideVodPaperMotif : public QWidget {
    Q_OBJECT
public:
    struct Placement {
        qreal x;
        qreal y;
        qreal width;
        qreal height;
        qreal rotation;
        qreal radius;
    };
    static const Placement placements[7];

    RideVodPaperMotif(const QColor &tint, int density = 7, qreal opacity = 0.05, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    int m_density;
    qreal m_opacity;
};

} // namespace qs
