#include "richtext/VerbatimStyle.h"

#include "platform/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QtDebug>

#include <cmath>

namespace qs {
namespace verbatim {

namespace {

struct Spec {
    VerbatimStyle style;
    const char *raw;
    const char *display;
    double size;
    bool bold;
    bool italic;
    UnderlineStyle underline;
    TextAlignment alignment;
    double spacingAfter;
    bool paragraph;
};

// clang-format off
constexpr Spec kSpecs[] = {
    {VerbatimStyle::Pocket,    "pocket",    "Pocket",    26, true,  false, UnderlineStyle::None,   TextAlignment::Center,  18, true},
    {VerbatimStyle::Hat,       "hat",       "Hat",       22, true,  false, UnderlineStyle::Double, TextAlignment::Center,  0,  true},
    {VerbatimStyle::Block,     "block",     "Block",     16, true,  false, UnderlineStyle::Single, TextAlignment::Center,  0,  true},
    {VerbatimStyle::Tag,       "tag",       "Tag",       14, true,  false, UnderlineStyle::None,   TextAlignment::Natural, 0,  true},
    {VerbatimStyle::Cite,      "cite",      "Cite",      13, true,  false, UnderlineStyle::None,   TextAlignment::Natural, 0,  true},
    {VerbatimStyle::Card,      "card",      "Card",      11, false, false, UnderlineStyle::None,   TextAlignment::Natural, 0,  true},
    {VerbatimStyle::Underline, "underline", "Underline", 11, true,  false, UnderlineStyle::Single, TextAlignment::Natural, 0,  false},
    {VerbatimStyle::Emphasis,  "emphasis",  "Emphasis",  11, true,  true,  UnderlineStyle::Single, TextAlignment::Natural, 0,  false},
};
// clang-format on

const Spec &spec(VerbatimStyle style)
{
    return kSpecs[int(style)];
}

bool familyInstalled(const QString &family)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

const QList<VerbatimStyle> &allCases()
{
    static const QList<VerbatimStyle> all = {VerbatimStyle::Pocket, VerbatimStyle::Hat,  VerbatimStyle::Block,
                                             VerbatimStyle::Tag,    VerbatimStyle::Cite, VerbatimStyle::Card,
                                             VerbatimStyle::Underline, VerbatimStyle::Emphasis};
    return all;
}

QString rawValue(VerbatimStyle style) { return QString::fromLatin1(spec(style).raw); }
QString displayName(VerbatimStyle style) { return QString::fromLatin1(spec(style).display); }
double size(VerbatimStyle style) { return spec(style).size; }
bool isBold(VerbatimStyle style) { return spec(style).bold; }
bool isItalic(VerbatimStyle style) { return spec(style).italic; }
UnderlineStyle underline(VerbatimStyle style) { return spec(style).underline; }
bool isUnderlined(VerbatimStyle style) { return spec(style).underline != UnderlineStyle::None; }
TextAlignment alignment(VerbatimStyle style) { return spec(style).alignment; }
double paragraphSpacingAfter(VerbatimStyle style) { return spec(style).spacingAfter; }
bool isParagraphStyle(VerbatimStyle style) { return spec(style).paragraph; }
double previewSize(VerbatimStyle style) { return std::min(spec(style).size, 17.0); }

std::optional<VerbatimStyle> fromRawValue(const QString &raw)
{
    for (const Spec &s : kSpecs)
        if (raw == QLatin1String(s.raw))
            return s.style;
    return std::nullopt;
}

QString specCaption(VerbatimStyle style)
{
    QStringList parts{QStringLiteral("%1 pt").arg(qRound(size(style)))};
    if (style != VerbatimStyle::Card)
        parts << QStringLiteral("Bold");
    if (style == VerbatimStyle::Emphasis)
        parts << QStringLiteral("Italic");
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString familyName()
{
    static const QString name = [] {
        for (const QString candidate : {QStringLiteral("Carlito"), QStringLiteral("Calibri")}) {
            if (familyInstalled(candidate))
                return candidate;
        }
        // Calibri resolves to its stand-in where one exists; otherwise the
        // platform lookup picks the closest sans family.
        return QStringLiteral("Helvetica Neue");
    }();
    return name;
}

QFont makeFont(VerbatimStyle style, const std::optional<QString> &family)
{
    QString requested = family.value_or(familyName()).left(256);
    if (!familyInstalled(Fonts::resolveFamily(requested)))
        requested = familyName();
    QFont font = Fonts::font(requested, size(style), style == VerbatimStyle::Card ? QFont::Normal : QFont::Bold,
                             style == VerbatimStyle::Emphasis);
    font.setPointSizeF(size(style));
    return font;
}

QFont previewFont(VerbatimStyle style)
{
    QFont font = Fonts::font(familyName(), previewSize(style),
                             style == VerbatimStyle::Card ? QFont::Normal : QFont::Bold, style == VerbatimStyle::Emphasis);
    font.setPointSizeF(previewSize(style));
    return font;
}

std::optional<VerbatimStyle> matching(const FontTraits &font, int underlineValue, const ParagraphStyle *paragraph)
{
    const double pt = font.pointSize;
    if (!std::isfinite(pt) || pt < 1 || pt > 512)
        return std::nullopt;
    // Centred bold headings are told apart by underline and spacing alone.
    if (font.bold && !font.italic && paragraph && paragraph->alignment == TextAlignment::Center) {
        if (underlineValue == int(UnderlineStyle::Single))
            return VerbatimStyle::Block;
        if (underlineValue == int(UnderlineStyle::Double))
            return VerbatimStyle::Hat;
        if (underlineValue == int(UnderlineStyle::None) && paragraph->paragraphSpacingAfter >= 17.5)
            return VerbatimStyle::Pocket;
    }
    for (const Spec &s : kSpecs) {
        if (std::abs(s.size - pt) < 0.5 && font.bold == s.bold && font.italic == s.italic
            && underlineValue == int(s.underline))
            return s.style;
    }
    return std::nullopt;
}

std::optional<VerbatimStyle> matching(const Attributes &attributes)
{
    if (attributes.isEmpty())
        return std::nullopt;
    const QVariant stored = attributes.value(StyleAttribute);
    if (stored.typeId() == QMetaType::QString) {
        if (auto style = fromRawValue(stored.toString()))
            return style;
    }
    const QVariant sizeValue = attributes.value(attr::FontSize);
    if (!sizeValue.isValid() || !sizeValue.canConvert<double>())
        return std::nullopt;
    FontTraits traits{sizeValue.toDouble(), attributes.value(attr::Bold).toBool(),
                      attributes.value(attr::Italic).toBool()};
    const QVariant underlineValue = attributes.value(attr::Underline);
    const int underlineRaw = underlineValue.canConvert<int>() ? underlineValue.toInt() : 0;
    const QVariant paragraphValue = attributes.value(attr::ParagraphStyle);
    const bool hasParagraph = paragraphValue.canConvert<ParagraphStyle>() && paragraphValue.isValid();
    const ParagraphStyle paragraph = hasParagraph ? paragraphValue.value<ParagraphStyle>() : ParagraphStyle{};
    return matching(traits, underlineRaw, hasParagraph ? &paragraph : nullptr);
}

} // namespace verbatim

namespace VerbatimFontLoader {

void registerBundledFonts()
{
    static bool didRegister = false;
    if (didRegister)
        return;
    // Set first: a failed attempt is never repeated in this process.
    didRegister = true;
    struct Bundled {
        const char *file;
        const char *family;
    };
    static constexpr Bundled kFonts[] = {
        {"Carlito-Regular", "Carlito"},         {"Carlito-Bold", "Carlito"},
        {"Carlito-Italic", "Carlito"},          {"Carlito-BoldItalic", "Carlito"},
        {"SourceSerif4-ExtraLight", "Source Serif 4"}, {"SourceSerif4-Light", "Source Serif 4"},
        {"SourceSerif4-Regular", "Source Serif 4"},    {"SourceSerif4-Semibold", "Source Serif 4"},
        {"SourceSerif4-Bold", "Source Serif 4"},       {"UntitledSerif-Regular", "Untitled Serif"},
    };
    for (const Bundled &font : kFonts) {
        const QString name = QString::fromLatin1(font.file);
        QString path;
        for (const QString &candidate : {QStringLiteral(":/%1.ttf").arg(name), QStringLiteral(":/fonts/%1.ttf").arg(name)}) {
            if (QFile::exists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            // The Debian font packages provide most of them system-wide.
            if (!verbatim::familyName().isEmpty()
                && QFontDatabase::families().contains(QString::fromLatin1(font.family), Qt::CaseInsensitive))
                continue;
            qWarning().noquote() << QStringLiteral("⚠️ VerbatimFontLoader: bundled font %1.ttf not found").arg(name);
            continue;
        }
        if (QFontDatabase::addApplicationFont(path) < 0)
            qInfo().noquote() << QStringLiteral("ℹ️ VerbatimFontLoader: %1 — register skipped").arg(name);
    }
}

} // namespace VerbatimFontLoader
} // namespace qs
