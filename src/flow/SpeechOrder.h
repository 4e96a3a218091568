#pragma once

#include "core/SavedFlow.h"
#include "formats/CustomFlowTemplate.h"

#include <QList>
#include <QString>

namespace qs {

struct SpeechSegment {
    QString name;
    int seconds = 0;
    bool operator==(const SpeechSegment &) const = default;
};

enum class SpeechRowState { upcoming, active, completed };

// The round's speaking order as the sidebar shows it, derived afresh from
// the open flow on every read; nothing is cached.
namespace SpeechOrder {

// The format key with the speaking order folded in ("Public Forum - CF").
QString resolvedFormat(const SavedFlow &flow);
// One line naming the format and who speaks first ("Public Forum · PF").
QString roundSummary(const SavedFlow &flow);
// The speeches with their seconds: the flow's own headers and durations, a
// matching custom format, or the built-in format with the user's times.
// Every duration, a template's included, is kept within 15...3600 s.
QList<SpeechSegment> segments(const SavedFlow &flow, const QList<CustomFlowTemplate> &templates);
// "4m" for whole minutes, else "m:ss".
QString durationText(int seconds);

} // namespace SpeechOrder
} // namespace qs
