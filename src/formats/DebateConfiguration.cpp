#include "formats/DebateConfiguration.h"

#include "formats/CustomFlowTemplate.h"
#include "team/TeamFlowFormat.h"

namespace qs {

bool DebateConfiguration::isCustomTemplate() const
{
    return customColumns && !customColumns->isEmpty();
}

void DebateConfiguration::selectCustomTemplate(const CustomFlowTemplate &t)
{
    teamFormatId.reset();
    customTemplateId = t.id;
    customTemplateName = t.name;
    customColumns = t.columns;
    customDurations = FlowSpeechDuration::sanitized(t.durations);
    customRows = t.rows ? std::optional<qint64>(CustomFlowTemplate::clampedRows(*t.rows)) : std::nullopt;
    customPrepSeconds =
        t.prepSeconds ? std::optional<qint64>(CustomFlowTemplate::clampedPrep(*t.prepSeconds)) : std::nullopt;
}

void DebateConfiguration::selectTeamFormat(const TeamFlowFormat &f)
{
    customTemplateId.reset();
    teamFormatId = f.id;
    customTemplateName = f.name;
    customColumns = f.columns;
    customDurations = FlowSpeechDuration::sanitized(f.durations);
    customRows = CustomFlowTemplate::clampedRows(f.rows);
    customPrepSeconds = CustomFlowTemplate::clampedPrep(f.prepSeconds);
}

void DebateConfiguration::clearCustomTemplate()
{
    customTemplateId.reset();
    customTemplateName.clear();
    customColumns.reset();
    customDurations.reset();
    customRows.reset();
    customPrepSeconds.reset();
    teamFormatId.reset();
}

std::optional<qint64> DebateConfiguration::effectivePrepSeconds() const
{
    if (!customPrepSeconds)
        return std::nullopt;
    return CustomFlowTemplate::clampedPrep(*customPrepSeconds);
}

DebateFormat DebateConfiguration::resolvedFormat() const
{
    const bool proSpeaksFirst = (side == DebateSide::aff) == (speaker == SpeakerOrder::first);
    switch (baseFormat) {
    case BaseDebateFormat::publicForum:
        return proSpeaksFirst ? DebateFormat::publicForumPF : DebateFormat::publicForumCF;
    case BaseDebateFormat::lincolnDouglas:
        return DebateFormat::lincolnDouglas;
    case BaseDebateFormat::policy:
        return proSpeaksFirst ? DebateFormat::policyPF : DebateFormat::policyCF;
    }
    return DebateFormat::publicForumPF;
}

} // namespace qs
