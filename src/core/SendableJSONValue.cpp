#include "core/SendableJSONValue.h"

#include "platform/Json.h"

#include <QStringList>

#include <cmath>

namespace qs {

const QString SendableJSONValue::ConversionErrorDomain = QStringLiteral("SendableJSONValue.ConversionError");

Error SendableJSONValue::makeError(ConversionError error, const QString &detail)
{
    QString text;
    switch (error) {
    case ConversionError::Unsupported:
        text = QStringLiteral("Unsupported JSON value: ") + detail + QLatin1Char('.');
        break;
    case ConversionError::NonFiniteNumber:
        text = QStringLiteral("JSON numbers must be finite.");
        break;
    case ConversionError::RootIsNotObject:
        text = QStringLiteral("The JSON root was not an object.");
        break;
    case ConversionError::StructuralLimit:
        text = QStringLiteral("The JSON value exceeded its safe structural limits.");
        break;
    }
    return Error(ConversionErrorDomain, int(error), text);
}

namespace {

Error structuralLimit()
{
    return SendableJSONValue::makeError(SendableJSONValue::ConversionError::StructuralLimit);
}

Error nonFinite()
{
    return SendableJSONValue::makeError(SendableJSONValue::ConversionError::NonFiniteNumber);
}

// One open container of the preflight scan.
struct LexicalFrame {
    quint8 opener = 0;
    qint64 separators = 0;
    bool hasContent = false;
};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

Status SendableJSONValue::DecodingBudget::consumeNode()
{
    std::lock_guard guard(m_lock);
    if (m_nodes > kMaxNodes - 1)
        return structuralLimit();
    ++m_nodes;
    return {};
}

qint64 SendableJSONValue::DecodingBudget::nodes() const
{
    std::lock_guard guard(m_lock);
    return m_nodes;
}

SendableJSONValue SendableJSONValue::fromBool(bool value)
{
    SendableJSONValue v;
    v.m_kind = Kind::Bool;
    v.m_bool = value;
    return v;
}

SendableJSONValue SendableJSONValue::fromInteger(qint64 value)
{
    SendableJSONValue v;
    v.m_kind = Kind::Integer;
    v.m_int = value;
    return v;
}

SendableJSONValue SendableJSONValue::fromUnsignedInteger(quint64 value)
{
    SendableJSONValue v;
    v.m_kind = Kind::UnsignedInteger;
    v.m_uint = value;
    return v;
}

SendableJSONValue SendableJSONValue::fromDouble(double value)
{
    SendableJSONValue v;
    v.m_kind = Kind::Double;
    v.m_double = value;
    return v;
}

SendableJSONValue SendableJSONValue::fromString(QString value)
{
    SendableJSONValue v;
    v.m_kind = Kind::String;
    v.m_string = std::move(value);
    return v;
}

SendableJSONValue SendableJSONValue::fromArray(Array elements)
{
    SendableJSONValue v;
    v.m_kind = Kind::Array;
    v.m_array = std::make_shared<const Array>(std::move(elements));
    return v;
}

SendableJSONValue SendableJSONValue::fromObject(Object entries)
{
    SendableJSONValue v;
    v.m_kind = Kind::Object;
    v.m_object = std::make_shared<const Object>(std::move(entries));
    return v;
}

const SendableJSONValue::Array &SendableJSONValue::arrayValue() const
{
    static const Array empty;
    return m_array ? *m_array : empty;
}

const SendableJSONValue::Object &SendableJSONValue::objectValue() const
{
    static const Object empty;
    return m_object ? *m_object : empty;
}

const SendableJSONValue &SendableJSONValue::operator[](const QString &key) const
{
    static const SendableJSONValue null;
    if (!m_object)
        return null;
    const auto it = m_object->find(key);
    return it == m_object->end() ? null : it->second;
}

bool SendableJSONValue::operator==(const SendableJSONValue &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Bool: return m_bool == other.m_bool;
    case Kind::Integer: return m_int == other.m_int;
    case Kind::UnsignedInteger: return m_uint == other.m_uint;
    case Kind::Double: return m_double == other.m_double;
    case Kind::String: return m_string == other.m_string;
    case Kind::Array: return arrayValue() == other.arrayValue();
    case Kind::Object: return objectValue() == other.objectValue();
    case Kind::Null: return true;
    }
    return false;
}

// A structural budget test, not a validator: it refuses oversize, too deeply
// nested or badly bracketed text before the reader allocates anything for it.
bool SendableJSONValue::preflightEncodedJSON(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    if (size == 0 || size > kMaxEncodedBytes)
        return false;

    std::vector<LexicalFrame> stack;
    stack.reserve(kMaxDepth);
    bool inString = false;
    bool escapePending = false;
    bool tokenSeen = false;
    qint64 structural = 0;
    qsizetype stringStart = 0;
    const char *data = bytes.data();

    const auto markContent = [&] {
        if (!stack.empty())
            stack.back().hasContent = true;
    };
    const auto countStructural = [&] { return ++structural <= kMaxStructuralCharacters; };

    for (qsizetype i = 0; i < size; ++i) {
        const auto b = quint8(data[i]);
        if (inString) {
            if (escapePending) {
                escapePending = false;
            } else if (b == '"') {
                inString = false;
                qsizetype j = i + 1;
                while (j < size && isJsonSpace(data[j]))
                    ++j;
                if (j < size && data[j] == ':' && i - stringStart > kMaxKeyBytes)
                    return false;
            } else if (b == '\\') {
                escapePending = true;
            } else if (b < 0x20) {
                return false;
            }
            continue;
        }
        if (isJsonSpace(char(b)))
            continue;
        tokenSeen = true;
        switch (b) {
        case '"':
            markContent();
            inString = true;
            stringStart = i + 1;
            break;
        case '[':
        case '{':
            if (!countStructural() || qsizetype(stack.size()) >= kMaxDepth)
                return false;
            markContent();
            stack.push_back(LexicalFrame{b, 0, false});
            break;
        case ']':
        case '}': {
            if (!countStructural() || stack.empty())
                return false;
            const LexicalFrame frame = stack.back();
            stack.pop_back();
            if (frame.opener != (b == '}' ? '{' : '['))
                return false;
            if (frame.hasContent && frame.separators + 1 > kMaxContainerElements)
                return false;
            break;
        }
        case ',':
            if (!countStructural() || stack.empty())
                return false;
            if (++stack.back().separators >= kMaxContainerElements)
                return false;
            break;
        case ':':
            if (!countStructural() || stack.empty())
                return false;
            break;
        default:
            markContent();
            break;
        }
    }
    return tokenSeen && !inString && stack.empty();
}

Result<SendableJSONValue> SendableJSONValue::decodeBounded(QByteArrayView bytes)
{
    if (!preflightEncodedJSON(bytes))
        return structuralLimit();
    Result<boost::json::value> parsed = json::parse(bytes, kMaxDepth);
    if (!parsed)
        return parsed.error();
    DecodingBudget budget;
    return decodeValue(*parsed, 0, &budget);
}

Result<SendableJSONValue> SendableJSONValue::decodeValue(const boost::json::value &value, int depth,
                                                         DecodingBudget *budget)
{
    if (depth > kMaxDepth || !budget)
        return structuralLimit();
    if (Status st = budget->consumeNode(); !st)
        return st.error();

    switch (value.kind()) {
    case boost::json::kind::null:
        return SendableJSONValue();
    case boost::json::kind::bool_:
        return fromBool(value.get_bool());
    case boost::json::kind::int64:
        return fromInteger(value.get_int64());
    case boost::json::kind::uint64:
        // The reader gives uint64 only above the signed range.
        return fromUnsignedInteger(value.get_uint64());
    case boost::json::kind::double_:
        if (!std::isfinite(value.get_double()))
            return nonFinite();
        return fromDouble(value.get_double());
    case boost::json::kind::string:
        return fromString(json::toQString(value.get_string()));
    case boost::json::kind::array: {
        const boost::json::array &source = value.get_array();
        if (qint64(source.size()) > kMaxContainerElements)
            return structuralLimit();
        Array elements;
        elements.reserve(source.size());
        for (const boost::json::value &item : source) {
            Result<SendableJSONValue> child = decodeValue(item, depth + 1, budget);
            if (!child)
                return child.error();
            elements.push_back(std::move(child).value());
        }
        return fromArray(std::move(elements));
    }
    case boost::json::kind::object: {
        const boost::json::object &source = value.get_object();
        if (qint64(source.size()) > kMaxContainerElements)
            return structuralLimit();
        // All keys are checked before any value is decoded.
        for (const auto &member : source) {
            if (qint64(member.key().size()) > kMaxKeyBytes)
                return structuralLimit();
        }
        Object entries;
        for (const auto &member : source) {
            Result<SendableJSONValue> child = decodeValue(member.value(), depth + 1, budget);
            if (!child)
                return child.error();
            entries.insert_or_assign(json::toQString(member.key()), std::move(child).value());
        }
        return fromObject(std::move(entries));
    }
    }
    return makeError(ConversionError::Unsupported, QStringLiteral("decoder value"));
}

Result<SendableJSONValue> SendableJSONValue::fromVariantMap(const QVariantMap &object)
{
    return fromVariant(QVariant(object));
}

Result<SendableJSONValue> SendableJSONValue::fromVariant(const QVariant &value)
{
    qint64 nodes = 0;
    return convertVariant(value, 0, nodes);
}

Result<SendableJSONValue> SendableJSONValue::convertVariant(const QVariant &value, int depth, qint64 &nodes)
{
    if (depth > kMaxDepth || nodes > kMaxNodes - 1)
        return structuralLimit();
    // Counted before the type is looked at, so an unsupported value counts too.
    ++nodes;

    // A default-constructed QVariant is how Qt code writes "no value" in a
    // map, alongside the explicit nullptr that QJsonValue::Null converts to.
    if (!value.isValid())
        return SendableJSONValue();

    const auto convertList = [&](const QVariantList &list) -> Result<SendableJSONValue> {
        if (qint64(list.size()) > kMaxContainerElements)
            return structuralLimit();
        Array elements;
        elements.reserve(size_t(list.size()));
        for (const QVariant &item : list) {
            Result<SendableJSONValue> child = convertVariant(item, depth + 1, nodes);
            if (!child)
                return child.error();
            elements.push_back(std::move(child).value());
        }
        return fromArray(std::move(elements));
    };
    const auto convertMap = [&](const auto &map) -> Result<SendableJSONValue> {
        if (qint64(map.size()) > kMaxContainerElements)
            return structuralLimit();
        Object entries;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (qint64(it.key().toUtf8().size()) > kMaxKeyBytes)
                return structuralLimit();
            Result<SendableJSONValue> child = convertVariant(it.value(), depth + 1, nodes);
            if (!child)
                return child.error();
            entries.insert_or_assign(it.key(), std::move(child).value());
        }
        return fromObject(std::move(entries));
    };

    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return SendableJSONValue();
    case QMetaType::Bool:
        return fromBool(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return fromInteger(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return fromUnsignedInteger(value.toULongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return nonFinite();
        return fromDouble(d);
    }
    case QMetaType::Float: {
        const float f = value.toFloat();
        if (!std::isfinite(f))
            return nonFinite();
        return fromDouble(double(f));
    }
    case QMetaType::QString:
        return fromString(value.toString());
    case QMetaType::QVariantList:
        return convertList(value.toList());
    case QMetaType::QStringList: {
        QVariantList list;
        const QStringList strings = value.toStringList();
        list.reserve(strings.size());
        for (const QString &s : strings)
            list.append(s);
        return convertList(list);
    }
    case QMetaType::QVariantMap:
        return convertMap(value.toMap());
    case QMetaType::QVariantHash:
        return convertMap(value.toHash());
    default:
        break;
    }
    return makeError(ConversionError::Unsupported, QString::fromLatin1(value.typeName()));
}

Status SendableJSONValue::encode(boost::json::value &out) const
{
    switch (m_kind) {
    case Kind::Bool:
        out = m_bool;
        return {};
    case Kind::Integer:
        out = std::int64_t(m_int);
        return {};
    case Kind::UnsignedInteger:
        out = std::uint64_t(m_uint);
        return {};
    case Kind::Double:
        if (!std::isfinite(m_double))
            return nonFinite();
        out = m_double;
        return {};
    case Kind::String:
        out = json::toJson(m_string);
        return {};
    case Kind::Array: {
        boost::json::array items;
        items.reserve(arrayValue().size());
        for (const SendableJSONValue &element : arrayValue()) {
            boost::json::value item;
            if (Status st = element.encode(item); !st)
                return st;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return {};
    }
    case Kind::Object: {
        boost::json::object entries;
        entries.reserve(objectValue().size());
        for (const auto &[key, element] : objectValue()) {
            boost::json::value item;
            if (Status st = element.encode(item); !st)
                return st;
            entries.insert_or_assign(json::toJson(key), std::move(item));
        }
        out = std::move(entries);
        return {};
    }
    case Kind::Null:
        out = nullptr;
        return {};
    }
    return {};
}

Result<QByteArray> SendableJSONValue::encodedData() const
{
    boost::json::value out;
    if (Status st = encode(out); !st)
        return st.error();
    return json::writeCompact(out);
}

} // namespace qs
