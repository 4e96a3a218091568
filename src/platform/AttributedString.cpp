#include "platform/AttributedString.h"

#include <algorithm>

namespace qs {

namespace {

QString alphaMarker(int n, char base)
{
    // 1 -> a, 26 -> z, 27 -> aa, as list numbering does it.
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QChar(base + n % 26));
        n /= 26;
    }
    return out;
}

QString romanMarker(int n, bool upper)
{
    if (n <= 0 || n >= 4000)
        return QString::number(n);
    static const struct { int value; const char *text; } table[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
        {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString out;
    for (const auto &entry : table) {
        while (n >= entry.value) {
            out += QLatin1String(entry.text);
            n -= entry.value;
        }
    }
    return upper ? out.toUpper() : out;
}

} // namespace

QString TextList::marker(int itemNumber) const
{
    const qsizetype open = markerFormat.indexOf(QLatin1Char('{'));
    const qsizetype close = markerFormat.indexOf(QLatin1Char('}'), open + 1);
    if (open < 0 || close < 0)
        return markerFormat;
    const QString kind = markerFormat.mid(open + 1, close - open - 1);
    QString value;
    if (kind == QLatin1String("disc"))
        value = QStringLiteral("\u2022");
    else if (kind == QLatin1String("circle"))
        value = QStringLiteral("\u25E6");
    else if (kind == QLatin1String("square"))
        value = QStringLiteral("\u25AA");
    else if (kind == QLatin1String("hyphen"))
        value = QStringLiteral("\u2043");
    else if (kind == QLatin1String("decimal"))
        value = QString::number(itemNumber);
    else if (kind == QLatin1String("lower-alpha") || kind == QLatin1String("lower-latin"))
        value = alphaMarker(itemNumber, 'a');
    else if (kind == QLatin1String("upper-alpha") || kind == QLatin1String("upper-latin"))
        value = alphaMarker(itemNumber, 'A');
    else if (kind == QLatin1String("lower-roman"))
        value = romanMarker(itemNumber, false);
    else if (kind == QLatin1String("upper-roman"))
        value = romanMarker(itemNumber, true);
    else
        value = QString::number(itemNumber);
    return markerFormat.left(open) + value + markerFormat.mid(close + 1);
}

AttributedString::AttributedString(const QString &text, const Attributes &attributes)
    : m_text(text)
{
    if (!m_text.isEmpty()) {
        m_runs.push_back({m_text.size(), attributes});
        m_starts.push_back(0);
    }
}

TextRange AttributedString::clamp(TextRange range) const
{
    const qsizetype n = length();
    const qsizetype loc = std::clamp<qsizetype>(range.location, 0, n);
    const qsizetype len = std::clamp<qsizetype>(range.length, 0, n - loc);
    return {loc, len};
}

qsizetype AttributedString::runIndexAt(qsizetype index) const
{
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    return qsizetype(it - m_starts.begin()) - 1;
}

void AttributedString::rebuildStarts()
{
    m_starts.resize(m_runs.size());
    qsizetype offset = 0;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        m_starts[i] = offset;
        offset += m_runs[i].length;
    }
}

void AttributedString::normalize()
{
    std::vector<Run> merged;
    merged.reserve(m_runs.size());
    for (auto &run : m_runs) {
        if (run.length <= 0)
            continue;
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    m_runs = std::move(merged);
    rebuildStarts();
}

qsizetype AttributedString::splitAt(qsizetype index)
{
    if (index >= length())
        return qsizetype(m_runs.size());
    const qsizetype i = runIndexAt(index);
    const qsizetype start = m_starts[size_t(i)];
    if (start == index)
        return i;
    Run tail{m_runs[size_t(i)].length - (index - start), m_runs[size_t(i)].attributes};
    m_runs[size_t(i)].length = index - start;
    m_runs.insert(m_runs.begin() + i + 1, std::move(tail));
    m_starts.insert(m_starts.begin() + i + 1, index);
    return i + 1;
}

Attributes AttributedString::attributes(qsizetype index, TextRange *effectiveRange) const
{
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = {std::clamp<qsizetype>(index, 0, length()), 0};
        return {};
    }
    const qsizetype i = runIndexAt(index);
    if (effectiveRange)
        *effectiveRange = {m_starts[size_t(i)], m_runs[size_t(i)].length};
    return m_runs[size_t(i)].attributes;
}

QVariant AttributedString::attribute(const QString &key, qsizetype index, TextRange *effectiveRange) const
{
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = {std::clamp<qsizetype>(index, 0, length()), 0};
        return {};
    }
    const qsizetype i = runIndexAt(index);
    const QVariant value = m_runs[size_t(i)].attributes.value(key);
    if (effectiveRange) {
        qsizetype first = i;
        qsizetype last = i;
        while (first > 0 && m_runs[size_t(first - 1)].attributes.value(key) == value)
            --first;
        while (last + 1 < qsizetype(m_runs.size()) && m_runs[size_t(last + 1)].attributes.value(key) == value)
            ++last;
        *effectiveRange = {m_starts[size_t(first)], m_starts[size_t(last)] + m_runs[size_t(last)].length - m_starts[size_t(first)]};
    }
    return value;
}

void AttributedString::enumerateRuns(TextRange range, const RunVisitor &visit) const
{
    range = clamp(range);
    if (range.length == 0)
        return;
    bool stop = false;
    for (qsizetype i = runIndexAt(range.location); i < qsizetype(m_runs.size()) && !stop; ++i) {
        const qsizetype start = std::max(m_starts[size_t(i)], range.location);
        const qsizetype end = std::min(m_starts[size_t(i)] + m_runs[size_t(i)].length, range.end());
        if (start >= end)
            break;
        visit(m_runs[size_t(i)].attributes, {start, end - start}, stop);
    }
}

void AttributedString::enumerateAttribute(const QString &key, TextRange range, const ValueVisitor &visit) const
{
    range = clamp(range);
    if (range.length == 0)
        return;
    QVariant current;
    TextRange pending{range.location, 0};
    bool stop = false;
    enumerateRuns(range, [&](const Attributes &attrs, TextRange r, bool &) {
        const QVariant value = attrs.value(key);
        if (pending.length > 0 && value == current) {
            pending.length += r.length;
            return;
        }
        if (pending.length > 0 && !stop)
            visit(current, pending, stop);
        current = value;
        pending = r;
    });
    if (pending.length > 0 && !stop)
        visit(current, pending, stop);
}

void AttributedString::setAttributes(const Attributes &attributes, TextRange range)
{
    range = clamp(range);
    if (range.length == 0)
        return;
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    m_runs.erase(m_runs.begin() + first, m_runs.begin() + last);
    m_runs.insert(m_runs.begin() + first, Run{range.length, attributes});
    normalize();
}

void AttributedString::addAttribute(const QString &key, const QVariant &value, TextRange range)
{
    addAttributes({{key, value}}, range);
}

void AttributedString::addAttributes(const Attributes &attributes, TextRange range)
{
    range = clamp(range);
    if (range.length == 0 || attributes.isEmpty())
        return;
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    for (qsizetype i = first; i < last; ++i) {
        for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
            m_runs[size_t(i)].attributes.insert(it.key(), it.value());
    }
    normalize();
}

void AttributedString::removeAttribute(const QString &key, TextRange range)
{
    range = clamp(range);
    if (range.length == 0)
        return;
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    for (qsizetype i = first; i < last; ++i)
        m_runs[size_t(i)].attributes.remove(key);
    normalize();
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString &replacement)
{
    if (&replacement == this) {
        const AttributedString copy = replacement;
        replaceCharacters(range, copy);
        return;
    }
    range = clamp(range);
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    m_runs.erase(m_runs.begin() + first, m_runs.begin() + last);
    m_runs.insert(m_runs.begin() + first, replacement.m_runs.begin(), replacement.m_runs.end());
    m_text.replace(range.location, range.length, replacement.m_text);
    normalize();
}

void AttributedString::replaceCharacters(TextRange range, const QString &replacement)
{
    range = clamp(range);
    Attributes attrs;
    if (range.length > 0)
        attrs = attributes(range.location);
    else if (range.location > 0)
        attrs = attributes(range.location - 1);
    else if (length() > 0)
        attrs = attributes(0);
    replaceCharacters(range, AttributedString(replacement, attrs));
}

void AttributedString::append(const AttributedString &other)
{
    if (&other == this) {
        const AttributedString copy = other;
        append(copy);
        return;
    }
    for (qsizetype i = 0; i < qsizetype(other.m_runs.size()); ++i)
        append(other.m_text.mid(other.m_starts[size_t(i)], other.m_runs[size_t(i)].length), other.m_runs[size_t(i)].attributes);
}

void AttributedString::append(const QString &text, const Attributes &attributes)
{
    // Kept to the last run so that building a long text piece by piece stays
    // linear.
    if (text.isEmpty())
        return;
    if (!m_runs.empty() && m_runs.back().attributes == attributes) {
        m_runs.back().length += text.size();
    } else {
        m_starts.push_back(m_text.size());
        m_runs.push_back({text.size(), attributes});
    }
    m_text += text;
}

AttributedString AttributedString::substring(TextRange range) const
{
    range = clamp(range);
    AttributedString out;
    out.m_text.reserve(range.length);
    enumerateRuns(range, [&](const Attributes &attrs, TextRange r, bool &) {
        out.append(m_text.mid(r.location, r.length), attrs);
    });
    return out;
}

bool AttributedString::operator==(const AttributedString &other) const
{
    return m_text == other.m_text && m_runs == other.m_runs;
}

} // namespace qs
