#include "core/FlowShareCode.h"

#include "core/JsonDecoding.h"
#include "platform/Json.h"

#include <QStringView>

#include <utility>

namespace qs {
namespace {

// 1 to 256 ASCII letters, digits and "_" (so also 1 to 256 bytes).
bool isOwnerText(const QString &text)
{
    if (text.isEmpty() || text.size() > 256)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            return false;
    }
    return true;
}

} // namespace

namespace FlowShareCodeInput {
namespace {

bool isDropped(char32_t c)
{
    if (c == 0x200B || c == 0xFEFF || (c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool isDash(char32_t c)
{
    return (c >= 0x2010 && c <= 0x2015) || c == 0x2212;
}

bool isCodeCharacter(char32_t c)
{
    return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isSixDigits(const QString &text)
{
    if (text.size() != 6)
        return false;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

bool isHexSuffix(QStringView text, bool upperOnly)
{
    if (text.size() != 8)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool upper = u >= 'A' && u <= 'F';
        const bool lower = u >= 'a' && u <= 'f';
        if (!(digit || upper || (!upperOnly && lower)))
            return false;
    }
    return true;
}

// The scalar starting at `i` and how many UTF-16 units it takes; a lone
// surrogate counts as one scalar of its own.
std::pair<char32_t, qsizetype> scalarAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

} // namespace

// Both walks stop at the 1,025th scalar, so a huge paste costs a bounded
// amount of work and memory.
std::optional<QString> normalized(const QString &input)
{
    QString result;
    int scalars = 0;
    for (qsizetype i = 0; i < input.size();) {
        auto [c, units] = scalarAt(input, i);
        i += units;
        if (++scalars > kMaxInputScalars)
            return std::nullopt;
        if (isDropped(c))
            continue;
        if (isDash(c))
            c = '-';
        if (!isCodeCharacter(c))
            return std::nullopt;
        if (result.size() >= kMaxCodeLength)
            return std::nullopt;
        result.append(QChar(char16_t(c)));
    }
    QString digits = result;
    digits.remove(QLatin1Char('-'));
    if (isSixDigits(digits))
        return digits;
    if (result.size() >= 5 && result.left(5).compare(QLatin1String("FLOW-"), Qt::CaseInsensitive) == 0
        && !result.startsWith(QLatin1String("FLOW-")))
        result.replace(0, 5, QStringLiteral("FLOW-"));
    const qsizetype lastDash = result.lastIndexOf(QLatin1Char('-'));
    if (lastDash >= 0 && isHexSuffix(QStringView(result).mid(lastDash + 1), false))
        result = result.left(lastDash + 1) + result.mid(lastDash + 1).toUpper();
    return result;
}

std::optional<QString> validatedSubmission(const QString &input)
{
    const std::optional<QString> code = normalized(input);
    if (!code)
        return std::nullopt;
    if (isSixDigits(*code) || identity(*code))
        return code;
    return std::nullopt;
}

std::optional<Identity> identity(const QString &code)
{
    // Every kept character is ASCII, so UTF-16 length is the byte length;
    // anything else fails the piece checks below.
    if (code.toUtf8().size() > kMaxCodeLength || !code.startsWith(QLatin1String("FLOW-")))
        return std::nullopt;
    const QStringList pieces = code.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (pieces.size() < 4 || pieces.first() != QLatin1String("FLOW"))
        return std::nullopt;
    const QString &owner = pieces.at(1);
    if (!isOwnerText(owner))
        return std::nullopt;
    const QString uuidText = pieces.mid(2, pieces.size() - 3).join(QLatin1Char('-'));
    if (uuidText.toUtf8().size() > 64)
        return std::nullopt;
    const std::optional<QUuid> flowID = decoding::parseUuidText(uuidText);
    if (!flowID)
        return std::nullopt;
    if (!isHexSuffix(pieces.last(), true))
        return std::nullopt;
    return Identity{owner, *flowID};
}

DisplayProjection boundedDisplayInput(const QString &input)
{
    int scalars = 0;
    for (qsizetype i = 0; i < input.size();) {
        if (scalars == kMaxInputScalars)
            return {input.left(i), true};
        i += scalarAt(input, i).second;
        ++scalars;
    }
    return {input, false};
}

} // namespace FlowShareCodeInput

Result<FlowJoinReceipt> FlowJoinReceipt::decode(QByteArrayView data)
{
    Result<boost::json::object> object = json::parseObject(data);
    if (!object)
        return object.error();
    return decoding::catching<FlowJoinReceipt>([&] {
        const boost::json::object &o = object.value();
        const QString status = decoding::readString(decoding::required(o, "status", {}), QStringLiteral("status"));
        const QString flowIDText =
            decoding::readString(decoding::required(o, "flow_id", {}), QStringLiteral("flow_id"));
        const QString ownerID =
            decoding::readString(decoding::required(o, "owner_id", {}), QStringLiteral("owner_id"));
        const QString flowPath =
            decoding::readString(decoding::required(o, "flow_path", {}), QStringLiteral("flow_path"));

        const qsizetype statusBytes = status.toUtf8().size();
        if (statusBytes == 0 || statusBytes > 512
            || !(status.startsWith(QLatin1String("Successfully joined flow "))
                 || status.startsWith(QLatin1String("You already own flow "))))
            decoding::failCorrupted(QStringLiteral("Join response has an invalid status"), {});
        if (!isOwnerText(ownerID))
            decoding::failCorrupted(QStringLiteral("Join response has an invalid owner"), {});
        const std::optional<QUuid> flowID =
            flowIDText.toUtf8().size() <= 64 ? decoding::parseUuidText(flowIDText) : std::nullopt;
        if (!flowID)
            decoding::failCorrupted(QStringLiteral("Join response has an invalid flow id"), {});
        const QString expectedPath = QStringLiteral("flow_users/") + ownerID + QStringLiteral("/flows/") + flowIDText;
        if (flowPath.toUtf8().size() > 512 || flowPath != expectedPath)
            decoding::failCorrupted(QStringLiteral("Join response path does not match its identity"), {});
        return FlowJoinReceipt{status, *flowID, ownerID, flowPath};
    });
}

} // namespace qs
