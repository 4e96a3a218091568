#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace qs {

// What a calendar page holds when the router builds it. The page is built
// afresh each time "Calendar" is chosen, so it always opens on the personal
// calendar at the current month with nothing open.
struct CalendarPageState {
    enum class CalScope { personal, team };

    CalScope scope = CalScope::personal;
    int monthOffset = 0; // counted from the current month
    int slideDir = 1;
    std::optional<QString> editorEventId;
    bool showNewEditor = false;
    std::optional<QString> teamEditorEventId;
    bool showNewTeamEditor = false;
    std::optional<QString> personalDeleteCandidateId;
    std::optional<QString> teamDeleteCandidateId;
    std::optional<QString> deletingTeamEventID;
    std::optional<QString> calendarError;
};

namespace calendar {

// The colour pairs the calendar gives its date spans, accent first.
struct JewelPair {
    QColor tint;
    QColor soft;
};
// One builder for the page's and the home card's lists.
QList<JewelPair> buildJewelPairs();
// Each list is built at its first use and kept for the run: a later accent
// change does not reach it (the month dot reads the accent when drawn).
const QList<JewelPair> &pageJewelPairs();
const QList<JewelPair> &cardJewelPairs();

inline const QString kAddDateTitle = QStringLiteral("Add date");
inline const QString kAddTeamDateTitle = QStringLiteral("Add team date");

} // namespace calendar

} // namespace qs
