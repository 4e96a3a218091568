#pragma once

#include "formats/DebateFormats.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qs {

struct CustomFlowTemplate;
struct TeamFlowFormat;

// What the user picks in the new-round setup before a flow is created: the
// event, side, position and topic, and optionally a custom template or a
// team format whose columns replace the built-in ones. At most one of
// `customTemplateId` and `teamFormatId` is set.
struct DebateConfiguration {
    BaseDebateFormat baseFormat = BaseDebateFormat::publicForum;
    DebateSide side = DebateSide::aff;
    SpeakerOrder speaker = SpeakerOrder::first;
    QString topic;
    std::optional<QUuid> customTemplateId;
    QString customTemplateName;
    std::optional<QStringList> customColumns;
    std::optional<QList<qint64>> customDurations;
    std::optional<qint64> customRows;        // 5...50 when present
    std::optional<qint64> customPrepSeconds; // 0...1800 when present
    std::optional<QString> teamFormatId;

    // True only when there are custom columns to use.
    bool isCustomTemplate() const;

    // These three never touch the event, side, speaker or topic.
    void selectCustomTemplate(const CustomFlowTemplate &t);
    void selectTeamFormat(const TeamFlowFormat &f);
    void clearCustomTemplate();

    // The prep bank to start a flow with, clamped to 0...1800 here too since
    // the field can be set from outside the select operations.
    std::optional<qint64> effectivePrepSeconds() const;

    // The built-in layout of this event, side and position.
    DebateFormat resolvedFormat() const;

    bool operator==(const DebateConfiguration &) const = default;
};

} // namespace qs
