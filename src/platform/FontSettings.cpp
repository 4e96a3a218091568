#include "FontSettings.h"

#include "platform/Fonts.h"
#include "platform/UserDefaults.h"

#include <QFontDatabase>

#include <cmath>

namespace qs {

namespace {

const QString kFamilyKey = QStringLiteral("fontFamily");
const QString kSizeKey = QStringLiteral("fontSize");
const QString kBoldKey = QStringLiteral("boldHeadings");
const QString kSystem = QStringLiteral("System");

FontSettings *&instance()
{
    static FontSettings *shared = nullptr;
    return shared;
}

} // namespace

FontSettings &FontSettings::shared()
{
    if (!instance())
        instance() = new FontSettings;
    return *instance();
}

void FontSettings::resetSharedForTesting()
{
    delete std::exchange(instance(), nullptr);
}

FontSettings::FontSettings()
{
    auto &defaults = UserDefaults::standard();
    m_fontFamily = defaults.string(kFamilyKey).value_or(kSystem);
    const double stored = defaults.real(kSizeKey, 0);
    m_fontSize = sanitizedSize(stored == 0 ? defaultSize : stored);
    m_boldHeadings = defaults.boolValue(kBoldKey, false);
}

double FontSettings::sanitizedSize(double size)
{
    if (!std::isfinite(size))
        return defaultSize;
    return std::clamp(size, minimumSize, maximumSize);
}

void FontSettings::setFontFamily(const QString &family)
{
    m_fontFamily = family;
    UserDefaults::standard().set(kFamilyKey, family);
    emit fontFamilyChanged();
}

void FontSettings::setFontSize(double size)
{
    // A stored size is always a finite number in 8...72.
    m_fontSize = sanitizedSize(size);
    UserDefaults::standard().set(kSizeKey, m_fontSize);
    emit fontSizeChanged();
}

void FontSettings::setBoldHeadings(bool bold)
{
    m_boldHeadings = bold;
    UserDefaults::standard().set(kBoldKey, bold);
    emit boldHeadingsChanged();
}

QFont FontSettings::resolvedFont(const QString &family, double size)
{
    const QString name = family.left(maximumFamilyLength);
    if (name != kSystem && QFontDatabase::hasFamily(name)) {
        QFont font(name);
        font.setPointSizeF(size);
        return font;
    }
    return Fonts::system(size);
}

QFont FontSettings::textFont() const
{
    return resolvedFont(m_fontFamily, sanitizedSize(m_fontSize));
}

QFont FontSettings::headingFont() const
{
    QFont font = resolvedFont(m_fontFamily, sanitizedSize(m_fontSize + 2));
    if (m_boldHeadings)
        font.setBold(true);
    return font;
}

} // namespace qs
