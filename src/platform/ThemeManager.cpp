#include "ThemeManager.h"

#include "platform/DesignTokens.h"
#include "platform/Fonts.h"

#include <QFontDatabase>

namespace qs {

namespace {

QColor withAlpha(quint32 hex, qreal opacity)
{
    QColor color = Color::hex(hex);
    color.setAlphaF(float(opacity));
    return color;
}

std::function<ThemeManager::UserAccent()> &accentProvider()
{
    static std::function<ThemeManager::UserAccent()> provider;
    return provider;
}

QFont pointFont(int size, QFont::Weight weight)
{
    QFont font = Fonts::system(size);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

} // namespace

ThemeManager::ThemeManager()
    : palette{
          Color::hex(0xFFFFFF), Color::hex(0xF7F7F5), Color::hex(0x185FA5), Color::hex(0x378ADD),
          Color::hex(0xE6F1FB), Color::hex(0x37352F), withAlpha(0x37352F, 0.65), withAlpha(0x37352F, 0.45),
          Color::hex(0xFFFFFF), Color::hex(0xFBFBFA), withAlpha(0x37352F, 0.12), withAlpha(0x37352F, 0.06),
          withAlpha(0x185FA5, 0.08), withAlpha(0x185FA5, 0.4), withAlpha(0x0F0F1A, 0.6),
          withAlpha(0x0F0F1A, 0.3), withAlpha(0xE5384B, 0.06), 0.03, 0.04, 0.06}
{
}

const ThemeManager &ThemeManager::shared()
{
    static const ThemeManager instance;
    return instance;
}

void ThemeManager::setUserAccentProvider(std::function<UserAccent()> provider)
{
    accentProvider() = std::move(provider);
}

ThemeManager::UserAccent ThemeManager::userAccent()
{
    if (const auto &provider = accentProvider())
        return provider();
    const auto &palette = shared().palette;
    return {palette.accent, palette.subtleFill, palette.accent, palette.accentHover, palette.accentHover};
}

namespace DezoDuduvo {
QColor background() { return ThemeManager::shared().palette.background; }
QColor surface() { return ThemeManager::shared().palette.surface; }
QColor surfaceHover() { return ThemeManager::shared().palette.surfaceHover; }
QColor chromePressed() { return ThemeManager::shared().palette.subtleFill; }
QColor text() { return ThemeManager::shared().palette.text; }
QColor textSecondary() { return ThemeManager::shared().palette.textSecondary; }
QColor textTertiary() { return ThemeManager::shared().palette.textTertiary; }
QColor textInverse() { return ThemeManager::shared().palette.textInverse; }
QColor border() { return ThemeManager::shared().palette.border; }
QColor borderSubtle() { return ThemeManager::shared().palette.borderSubtle; }
QColor overlay() { return ThemeManager::shared().palette.overlay; }
QColor overlayLight() { return ThemeManager::shared().palette.overlayLight; }
QColor accent() { return ThemeManager::userAccent().accent; }
QColor accentAff() { return ThemeManager::userAccent().accent; }
QColor accentSearch() { return Color::hex(0x1AB8C9); }
QColor accentViolet() { return Color::hex(0x8B5CF6); }
QColor success() { return Color::hex(0x30A46C); }
QColor warning() { return Color::hex(0xF5A623); }
QColor error() { return Color::hex(0xE5484D); }
} // namespace DezoDuduvo

namespace FlowShadow {
FlowShadowSpec sm() { return {withAlpha(0x000000, ThemeManager::shared().palette.shadowSmOpacity), 4, 0, 2}; }
FlowShadowSpec md() { return {withAlpha(0x000000, ThemeManager::shared().palette.shadowMdOpacity), 8, 0, 4}; }
FlowShadowSpec lg() { return {withAlpha(0x000000, ThemeManager::shared().palette.shadowLgOpacity), 16, 0, 8}; }
} // namespace FlowShadow

namespace DozoDavadodave {
QFont title() { return pointFont(20, QFont::DemiBold); }
QFont heading() { return pointFont(16, QFont::DemiBold); }
QFont body() { return pointFont(14, QFont::Normal); }
QFont bodyMedium() { return pointFont(14, QFont::Medium); }
QFont caption() { return pointFont(12, QFont::Normal); }
QFont captionMedium() { return pointFont(12, QFont::Medium); }
QFont code()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    return font;
}
} // namespace DozoDavadodave

} // namespace qs
