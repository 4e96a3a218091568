#pragma once

#include <QColor>

namespace qs {

// Sizes of the signed-out screens, computed from the page's size. The tier
// follows the height alone; the preview pane shows on pages at least
// 940 × 640. Plain arithmetic: rebuilt on every layout pass.
struct RegLayout {
    enum class Tier { VeryCompact, Compact, Laptop, Spacious };

    Tier tier = Tier::VeryCompact;
    double sidePadding = 0;
    double brandTopPadding = 0;
    double formTopPadding = 0;
    double signupFormTopPadding = 0;
    double formMaxWidth = 0;
    double headlineSize = 0;
    double descriptionSize = 0;
    double inputHeight = 0;
    double inputVSpacing = 0;
    double buttonHeight = 0;
    double footerBottomPadding = 0;
    double sectionSpacing = 0;
    double formBottomPadding = 0;
    double buttonTopPadding = 0;
    double switchLinkTopPadding = 0;
    double scrollBottomPadding = 0;
    double logoSize = 0;
    double buttonFontSize = 0;
    double bioButtonFontSize = 0;
    double bioButtonIconSize = 0;
    double footerFontSize = 0;
    double inputLabelSpacing = 0;
    double inputFontSize = 0;
    double inputHPadding = 0;
    bool showPreviewPane = false;

    RegLayout(double width, double height);

    // Width of the form column on a page `width` wide.
    double formColumnWidth(double width) const;
    // Bottom padding that lifts a short form above the centre.
    static double liftPadding(double height);
};

// The fixed colours of the signed-out screens.
namespace LoginPalette {
QColor leftBackground();
QColor previewBackground();
QColor panel();
QColor softPanel();
QColor primary();
QColor secondary();
QColor muted();
QColor border();
QColor red();
} // namespace LoginPalette

// The version line at the foot of the signed-out pages; `version` is the
// application's version, an empty one shows an em dash.
QString quillstoneVersionLabel(const QString &version);
QString quillstoneVersionLabel();

} // namespace qs
