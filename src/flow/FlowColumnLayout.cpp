#include "flow/FlowColumnLayout.h"

#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace qs {

namespace bj = boost::json;

double FlowColumnLayout::clamp(double width)
{
    if (!std::isfinite(width))
        return kMinWidth;
    return std::clamp(width, kMinWidth, kMaxWidth);
}

std::optional<QString> FlowColumnLayout::sanitizedHeader(const QString &draft)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    QString name = draft;
    name.replace(runs, QStringLiteral(" "));
    name = name.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    qsizetype end = 0;
    while (count < kMaxHeaderLength) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return name;
        end = next;
        ++count;
    }
    return name.left(end);
}

double FlowRowLayout::clamp(double height)
{
    if (!std::isfinite(height))
        return kMinHeight;
    return std::clamp(height, kMinHeight, kMaxHeight);
}

namespace FlowColumnLayoutStore {

namespace {

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Stored text of a key, or none; a value of another type counts as bad data.
std::optional<QByteArray> storedBytes(UserDefaults &defaults, const QString &key, bool &bad)
{
    bad = false;
    if (!defaults.contains(key))
        return std::nullopt;
    if (auto bytes = defaults.data(key))
        return bytes;
    if (auto text = defaults.string(key))
        return text->toUtf8();
    bad = true;
    return std::nullopt;
}

// A row key: decimal digits with an optional sign, nothing else.
std::optional<int> rowNumber(std::string_view key)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString text = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int row = text.toInt(&ok);
    return ok ? std::optional<int>(row) : std::nullopt;
}

} // namespace

QString widthsKey(const QUuid &flowID)
{
    return QStringLiteral("quillstone.flowColumns.widths.") + uuidText(flowID);
}

QString heightsKey(const QUuid &flowID)
{
    return QStringLiteral("quillstone.flowRows.heights.") + uuidText(flowID);
}

QList<std::optional<double>> widths(const QUuid &flowID, UserDefaults &defaults)
{
    const QString key = widthsKey(flowID);
    bool bad = false;
    const auto bytes = storedBytes(defaults, key, bad);
    auto reject = [&] {
        defaults.remove(key);
        return QList<std::optional<double>>();
    };
    if (bad)
        return reject();
    if (!bytes)
        return {};
    if (bytes->isEmpty() || bytes->size() > kMaxWidthBytes)
        return reject();
    const auto parsed = json::parse(*bytes, 4);
    if (!parsed || !parsed->is_array() || parsed->as_array().size() > size_t(kMaxWidthEntries))
        return reject();
    QList<std::optional<double>> result;
    for (const bj::value &entry : parsed->as_array()) {
        if (entry.is_null()) {
            result.append(std::nullopt);
            continue;
        }
        if (!entry.is_number())
            return reject();
        const double width = entry.to_number<double>();
        const bool usable = std::isfinite(width) && width >= FlowColumnLayout::kMinWidth
            && width <= FlowColumnLayout::kMaxWidth;
        result.append(usable ? std::optional<double>(width) : std::nullopt);
    }
    return result;
}

void save(const QList<std::optional<double>> &list, const QUuid &flowID, UserDefaults &defaults)
{
    const QString key = widthsKey(flowID);
    if (std::none_of(list.cbegin(), list.cend(), [](const auto &w) { return w.has_value(); })) {
        defaults.remove(key);
        return;
    }
    bj::array array;
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), kMaxWidthEntries); ++i) {
        if (!list[i] || !std::isfinite(*list[i]))
            array.emplace_back(nullptr);
        else
            array.emplace_back(FlowColumnLayout::clamp(*list[i]));
    }
    const QByteArray bytes = json::writeCompact(array);
    if (bytes.isEmpty() || bytes.size() > kMaxWidthBytes)
        defaults.remove(key);
    else
        defaults.set(key, bytes);
}

QHash<int, double> rowHeights(const QUuid &flowID, UserDefaults &defaults)
{
    const QString key = heightsKey(flowID);
    bool bad = false;
    const auto bytes = storedBytes(defaults, key, bad);
    auto reject = [&] {
        defaults.remove(key);
        return QHash<int, double>();
    };
    if (bad)
        return reject();
    if (!bytes)
        return {};
    if (bytes->isEmpty() || bytes->size() > kMaxHeightBytes)
        return reject();
    const auto parsed = json::parse(*bytes, 4);
    if (!parsed || !parsed->is_object() || parsed->as_object().size() > size_t(kMaxHeightEntries))
        return reject();
    QHash<int, double> result;
    for (const auto &entry : parsed->as_object()) {
        if (!entry.value().is_number())
            return reject();
        const auto row = rowNumber(entry.key());
        const double height = entry.value().to_number<double>();
        if (!row || *row < 0 || *row >= kMaxRows || !std::isfinite(height) || height < FlowRowLayout::kMinHeight
            || height > FlowRowLayout::kMaxHeight)
            continue;
        result.insert(*row, height);
    }
    return result;
}

void saveRowHeights(const QHash<int, double> &heights, const QUuid &flowID, UserDefaults &defaults)
{
    const QString key = heightsKey(flowID);
    QList<int> rows = heights.keys();
    std::sort(rows.begin(), rows.end());
    bj::object object;
    int collected = 0;
    for (int row : rows) {
        if (collected >= kMaxHeightEntries)
            break;
        const double height = heights.value(row);
        if (row < 0 || row >= kMaxRows || !std::isfinite(height))
            continue;
        object[std::to_string(row)] = FlowRowLayout::clamp(height);
        ++collected;
    }
    if (collected == 0) {
        defaults.remove(key);
        return;
    }
    const QByteArray bytes = json::writeCompact(object);
    if (bytes.isEmpty() || bytes.size() > kMaxHeightBytes)
        defaults.remove(key);
    else
        defaults.set(key, bytes);
}

QList<std::optional<double>> widths(const QUuid &flowID)
{
    return widths(flowID, UserDefaults::standard());
}
void save(const QList<std::optional<double>> &list, const QUuid &flowID)
{
    save(list, flowID, UserDefaults::standard());
}
QHash<int, double> rowHeights(const QUuid &flowID)
{
    return rowHeights(flowID, UserDefaults::standard());
}
void saveRowHeights(const QHash<int, double> &heights, const QUuid &flowID)
{
    saveRowHeights(heights, flowID, UserDefaults::standard());
}

} // namespace FlowColumnLayoutStore

} // namespace qs
