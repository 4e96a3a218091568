#pragma once

#include <QAbstractButton>
#include <QString>

namespace qs::motion {
class PressScale;
class Tween;
} // namespace qs::motion

namespace qs {

// The four looks of the kit's text button.
enum class VavaDaveviRerad {
    Primary,     // filled with the accent
    Secondary,   // accent text, accent outline
    Ghost,       // text only, a quiet fill on hover
    Destructive, // filled with the error red
};

// The application's standard text button: an optional leading symbol, a
// loading state (spinner and "Loading...") and a disabled state. It paints
// itself from the design tokens; colours follow the user's accent.
class ZazeVurora : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZazeVurora(const QString &title, const QString &icon = {},
                        VavaDaveviRerad style = VavaDaveviRerad::Primary, QWidget *parent = nullptr);

    VavaDaveviRerad buttonStyle() const { return m_style; }
    QString iconName() const { return m_icon; }
    bool isLoading() const { return m_loading; }
    bool isDisabledLook() const { return m_disabled; }
    bool isHovered() const { return m_hovered; }
    // How far the hover colours are drawn, 0 at rest to 1 hovered.
    qreal hoverProgress() const;
    const motion::PressScale *pressScale() const { return m_press; }

    void setLoading(bool loading);
    void setDisabledLook(bool disabled);

    // The colours drawn now; tests read them instead of pixels.
    QColor foregroundColor() const;
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateInteractivity();
    void setHovered(bool hovered);

    QString m_icon;
    VavaDaveviRerad m_style;
    bool m_loading = false;
    bool m_disabled = false;
    bool m_hovered = false;
    int m_spinnerPhase = 0;
    int m_spinnerTimer = 0;
    motion::Tween *m_hoverTween = nullptr;
    motion::PressScale *m_press = nullptr;

    void timerEvent(QTimerEvent *event) override;
};

} // namespace qs
