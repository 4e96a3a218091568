#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

namespace qs {

// The application's one palette. There is no dark palette: the application
// always draws light, whatever the desktop's setting.
class ThemeManager {
public:
    struct Palette {
        QColor background;
        QColor surface;
        QColor accent;
        QColor accentHover;
        QColor subtleFill;
        QColor text;
        QColor textSecondary;
        QColor textTertiary;
        QColor textInverse;
        QColor surfaceHover;
        QColor border;
        QColor borderSubtle;
        QColor selection;
        QColor focusRing;
        QColor overlay;
        QColor overlayLight;
        QColor accentNegSubtle;
        double shadowSmOpacity = 0.03;
        double shadowMdOpacity = 0.04;
        double shadowLgOpacity = 0.06;
    };

    static const ThemeManager &shared();

    const QString theme = QStringLiteral("light");
    const bool isDark = false;
    const Palette palette;

    // The user's accent and the colours derived from it.
    struct UserAccent {
        QColor accent;
        QColor soft;
        QColor gradStart;
        QColor gradMid;
        QColor gradEnd;
    };

    // The user's accent lives in the application layer, which installs how
    // to read it; it is read on every use, so a new accent repaints at once.
    // Until then the palette's own accent stands in.
    static void setUserAccentProvider(std::function<UserAccent()> provider);
    static UserAccent userAccent();

private:
    ThemeManager();
};

// Named colours; the palette aliases are read on every use.
namespace DezoDuduvo {
QColor background();
QColor surface();
QColor surfaceHover();
QColor chromePressed();
QColor text();
QColor textSecondary();
QColor textTertiary();
QColor textInverse();
QColor border();
QColor borderSubtle();
QColor overlay();
QColor overlayLight();
// The user's accent, so a change of accent restyles every view at once.
QColor accent();
QColor accentAff();
QColor accentSearch();
QColor accentViolet();
QColor success();
QColor warning();
QColor error();
} // namespace DezoDuduvo

struct FlowShadowSpec {
    QColor color;
    qreal radius = 0;
    qreal x = 0;
    qreal y = 0;
};

namespace FlowShadow {
FlowShadowSpec sm();
FlowShadowSpec md();
FlowShadowSpec lg();
} // namespace FlowShadow

// Type sizes of the kit, in design points (pixels on screen).
namespace DozoDavadodave {
QFont title();
QFont heading();
QFont body();
QFont bodyMedium();
QFont caption();
QFont captionMedium();
QFont code();
} // namespace DozoDavadodave

} // namespace qs
