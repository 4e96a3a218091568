#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

class UserDefaults;

// The size rules of grid columns and rows, and the header clean-up every
// place that names a column shares.
namespace FlowColumnLayout {
inline constexpr double kMinWidth = 96;
inline constexpr double kMaxWidth = 720;
inline constexpr int kMaxHeaderLength = 48; // user-perceived characters

// A non-finite width becomes the narrowest.
double clamp(double width);
// Runs of white space become one space, the ends are trimmed and the result
// is cut to 48 characters (never inside a character); a blank draft gives none.
std::optional<QString> sanitizedHeader(const QString &draft);
} // namespace FlowColumnLayout

namespace FlowRowLayout {
inline constexpr double kMinHeight = 28;
inline constexpr double kMaxHeight = 640;

// A non-finite height becomes the lowest.
double clamp(double height);
} // namespace FlowRowLayout

// Each flow's column widths and hand-set row heights, kept in the user
// defaults under "quillstone.flowColumns.widths.<UUID>" and
// "quillstone.flowRows.heights.<UUID>". Stored data is outside input: a read
// that finds it oversized or malformed removes it and answers as if nothing
// had been stored; a write that would exceed the bounds removes the key, so
// a layout resets rather than going stale. Main thread.
namespace FlowColumnLayoutStore {
inline constexpr int kMaxWidthEntries = 16;
inline constexpr qsizetype kMaxWidthBytes = 8192;
inline constexpr int kMaxHeightEntries = 2048;
inline constexpr int kMaxRows = 5000;
inline constexpr qsizetype kMaxHeightBytes = 98'304;

QString widthsKey(const QUuid &flowID);
QString heightsKey(const QUuid &flowID);

// One entry per column from the left; none is a flexible column.
QList<std::optional<double>> widths(const QUuid &flowID, UserDefaults &defaults);
QList<std::optional<double>> widths(const QUuid &flowID);
void save(const QList<std::optional<double>> &widths, const QUuid &flowID, UserDefaults &defaults);
void save(const QList<std::optional<double>> &widths, const QUuid &flowID);

QHash<int, double> rowHeights(const QUuid &flowID, UserDefaults &defaults);
QHash<int, double> rowHeights(const QUuid &flowID);
void saveRowHeights(const QHash<int, double> &heights, const QUuid &flowID, UserDefaults &defaults);
void saveRowHeights(const QHash<int, double> &heights, const QUuid &flowID);
} // namespace FlowColumnLayoutStore

} // namespace qs
