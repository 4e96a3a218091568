#include "account/RegLayout.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>

namespace qs {

namespace {

double clampTo(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

RegLayout::RegLayout(double W, double H)
{
    if (H < 680)
        tier = Tier::VeryCompact;
    else if (H < 820)
        tier = Tier::Compact;
    else if (H < 1150)
        tier = Tier::Laptop;
    else
        tier = Tier::Spacious;

    const bool small = tier == Tier::VeryCompact || tier == Tier::Compact;
    sidePadding = small ? clampTo(W * 0.075, 30, 76) : clampTo(W * 0.105, 44, 96);
    showPreviewPane = W >= 940 && H >= 640;

    const int i = int(tier);
    auto pick = [i](double a, double b, double c, double d) {
        const double values[] = {a, b, c, d};
        return values[i];
    };
    switch (tier) {
    case Tier::VeryCompact:
    case Tier::Compact:
        brandTopPadding = pick(18, 26, 0, 0);
        formTopPadding = pick(18, 26, 0, 0);
        signupFormTopPadding = pick(10, 16, 0, 0);
        footerBottomPadding = pick(12, 18, 0, 0);
        break;
    case Tier::Laptop:
        brandTopPadding = clampTo(H * 0.045, 28, 46);
        formTopPadding = clampTo(H * 0.105, 54, 86);
        signupFormTopPadding = clampTo(H * 0.03, 16, 40);
        footerBottomPadding = clampTo(H * 0.03, 14, 30);
        break;
    case Tier::Spacious:
        brandTopPadding = clampTo(H * 0.07, 44, 78);
        formTopPadding = clampTo(H * 0.14, 96, 168);
        signupFormTopPadding = clampTo(H * 0.08, 48, 160);
        footerBottomPadding = clampTo(H * 0.055, 28, 58);
        break;
    }
    formMaxWidth = pick(420, 430, 448, 456);
    headlineSize = pick(42, 50, 58, 66);
    descriptionSize = pick(16, 17, 19, 21);
    inputHeight = pick(46, 50, 50, 54);
    inputVSpacing = pick(12, 12, 14, 16);
    buttonHeight = pick(46, 50, 50, 54);
    sectionSpacing = pick(16, 18, 18, 22);
    formBottomPadding = pick(14, 16, 18, 22);
    buttonTopPadding = pick(6, 8, 8, 10);
    switchLinkTopPadding = pick(8, 8, 8, 14);
    scrollBottomPadding = pick(20, 20, 24, 34);
    logoSize = pick(30, 32, 34, 38);
    buttonFontSize = pick(15, 16, 16, 17);
    bioButtonFontSize = pick(15, 16, 16, 17);
    bioButtonIconSize = pick(17, 17, 18, 20);
    footerFontSize = pick(12, 12, 13, 14);
    inputLabelSpacing = pick(6, 6, 8, 10);
    inputFontSize = pick(16, 17, 17, 18);
    inputHPadding = pick(17, 18, 18, 20);
}

double RegLayout::formColumnWidth(double width) const
{
    return showPreviewPane ? clampTo(width * 0.5, 520, 760) : width;
}

double RegLayout::liftPadding(double height)
{
    return std::min(height * 0.12, 120.0);
}

namespace LoginPalette {
QColor leftBackground() { return QColor(255, 255, 255); }
QColor previewBackground() { return QColor(246, 245, 240); }
QColor panel() { return QColor(255, 255, 255); }
QColor softPanel() { return QColor(247, 247, 245); }
QColor primary() { return QColor(16, 16, 16); }
QColor secondary() { return QColor(59, 59, 58); }
QColor muted() { return QColor(133, 130, 125); }
QColor border() { return QColor(217, 216, 212); }
QColor red() { return QColor(216, 66, 66); }
} // namespace LoginPalette

QString quillstoneVersionLabel(const QString &version)
{
    return QStringLiteral("Quillstone for Linux · v") + (version.isEmpty() ? QStringLiteral("—") : version);
}

QString quillstoneVersionLabel()
{
    return quillstoneVersionLabel(QCoreApplication::applicationVersion());
}

} // namespace qs
