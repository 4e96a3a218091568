#include "DashboardTemplates.h"

#include "dashboard/DashboardPalette.h"
#include "platform/ThemeManager.h"

namespace qs::dashboard {

const QList<Template> &mockTemplates()
{
    static const QList<Template> templates = [] {
        const ThemeManager::UserAccent accent = ThemeManager::userAccent();
        return QList<Template>{
            {QStringLiteral("blank"), QStringLiteral("Blank"), QStringLiteral("Empty grid"), QString(), accent.accent,
             accent.soft, false, QStringLiteral("doc")},
            {QStringLiteral("policy"), QStringLiteral("Policy"), QStringLiteral("8 speeches"), QStringLiteral("PD"),
             DashboardPalette::teal(), DashboardPalette::tealSoft(), true, QStringLiteral("rectangle.split.3x1")},
            {QStringLiteral("ld"), QStringLiteral("LD"), QStringLiteral("Lincoln-Douglas"), QStringLiteral("LD"),
             DashboardPalette::plum(), DashboardPalette::plumSoft(), true, QStringLiteral("text.alignleft")},
            {QStringLiteral("pf"), QStringLiteral("Public Forum"), QStringLiteral("Your default"), QStringLiteral("PF"),
             DashboardPalette::bronze(), DashboardPalette::bronzeSoft(), false, QStringLiteral("person.2")}};
    }();
    return templates;
}

QString customTemplateMonogram(const QString &name)
{
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    QString monogram;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        monogram += words[i].front();
    return monogram.isEmpty() ? QStringLiteral("CT") : monogram.toUpper();
}

QList<Template> dashboardTemplates(const QList<CustomFlowTemplate> &custom)
{
    QList<Template> templates = mockTemplates();
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    for (const CustomFlowTemplate &t : custom) {
        const qsizetype columns = t.columns.size();
        templates.append({QStringLiteral("custom:") + t.id.toString(QUuid::WithoutBraces).toUpper(), t.name,
                          QStringLiteral("%1 column%2 · Custom").arg(columns).arg(columns == 1 ? "" : "s"),
                          customTemplateMonogram(t.name), accent.accent, accent.soft, false, std::nullopt});
    }
    return templates;
}

} // namespace qs::dashboard
