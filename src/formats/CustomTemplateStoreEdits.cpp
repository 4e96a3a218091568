#include "formats/CustomTemplateStore.h"

#include <algorithm>

namespace qs {

std::optional<CustomFlowTemplate> CustomTemplateStore::templateWithId(const QUuid &id) const
{
    const auto found = std::find_if(m_templates.cbegin(), m_templates.cend(),
                                    [&](const CustomFlowTemplate &t) { return t.id == id; });
    if (found == m_templates.cend())
        return std::nullopt;
    return *found;
}

void CustomTemplateStore::upsert(const CustomFlowTemplate &templ)
{
    CustomFlowTemplate stored = CustomFlowTemplate::sanitized(templ);
    stored.lastModified = QDateTime::currentDateTimeUtc();

    QList<CustomFlowTemplate> list = m_templates;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto &t) { return t.id == stored.id; });
    if (found != list.end())
        *found = stored;
    else
        list.prepend(stored);
    // Only an overfull list is re-ordered, so that the oldest one drops out.
    if (list.size() > CustomFlowTemplateFile::kMaxTemplates) {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &a, const auto &b) { return a.lastModified > b.lastModified; });
        list.resize(CustomFlowTemplateFile::kMaxTemplates);
    }
    setTemplates(std::move(list));
    persist();
}

void CustomTemplateStore::deleteTemplate(const QUuid &id)
{
    QList<CustomFlowTemplate> list = m_templates;
    list.removeIf([&](const CustomFlowTemplate &t) { return t.id == id; });
    setTemplates(std::move(list));
    persist();
}

} // namespace qs
