#include "platform/views/ApplicationStyle.h"

#include "platform/DesignTokens.h"
#include "platform/views/Motion.h"

#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleFactory>

namespace qs::appstyle {

namespace {

QString rgba(const QColor &c, qreal opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

// Menus and tooltips are top-level windows: their rounded corners need a
// see-through window, set before the window is created.
class KitStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void polish(QWidget *widget) override
    {
        if (qobject_cast<QMenu *>(widget) || widget->inherits("QTipLabel")) {
            widget->setAttribute(Qt::WA_TranslucentBackground);
            widget->setWindowFlag(Qt::FramelessWindowHint);
            widget->setWindowFlag(Qt::NoDropShadowWindowHint);
        }
        QProxyStyle::polish(widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        case SH_ScrollBar_Transient: // bars take their own strip, never lie over content
            return 0;
        case SH_Menu_FadeOutOnHide:
            return motion::enabled() ? 1 : 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

} // namespace

QString styleSheet()
{
    // The design tokens: text 0x37352F, borders at 12 % of it, the light
    // palette's subtle fill for the highlighted entry; sizes in pixels as the
    // screens draw them (13 for menu entries, 12 for tooltips).
    const QColor text = Color::hex(0x37352F);
    const QColor subtle = Color::hex(0xE6F1FB);
    return QStringLiteral(
               "QMenu { background: white; border: 1px solid %1; border-radius: 10px; padding: 6px; "
               "font-size: 13px; color: %2; }"
               "QMenu::item { padding: 6px 14px 6px 10px; border-radius: 6px; background: transparent; }"
               "QMenu::item:selected { background: %3; color: %2; }"
               "QMenu::item:disabled { color: %4; }"
               "QMenu::icon { padding-left: 8px; }"
               "QMenu::separator { height: 1px; background: %1; margin: 5px 6px; }"
               "QMenu::indicator { width: 12px; height: 12px; padding-left: 6px; }"
               "QToolTip { background: white; color: %2; border: 1px solid %1; border-radius: 6px; "
               "padding: 4px 8px; font-size: 12px; }"
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 0; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px 1px 2px; border: none; }"
               "QScrollBar::handle:vertical { background: %5; border-radius: 3px; min-height: 28px; margin: 0 1px; }"
               "QScrollBar::handle:horizontal { background: %5; border-radius: 3px; min-width: 28px; margin: 1px 0; }"
               "QScrollBar::handle:hover { background: %6; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QAbstractScrollArea::corner { background: transparent; border: none; }")
        .arg(rgba(text, 0.12), rgba(text), rgba(subtle), rgba(text, 0.45), rgba(text, 0.28), rgba(text, 0.45));
}

void install(QApplication &app)
{
    app.setStyle(new KitStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    app.setStyleSheet(styleSheet());
    motion::watchDesktopSetting();
}

} // namespace qs::appstyle
