#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <boost/json/value.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qs {

// An immutable JSON tree for payloads handled as generic JSON. Every way into
// it is bounded (bytes, nesting, value count, container size, key size), so
// untrusted reply bytes cannot use unbounded memory or stack. Copies share
// their children, which are never changed, so a tree may be handed between
// threads.
class SendableJSONValue {
public:
    enum class Kind { Bool, Integer, UnsignedInteger, Double, String, Array, Object, Null };

    using Array = std::vector<SendableJSONValue>;
    // Keys are unique; their order is not kept.
    using Object = std::map<QString, SendableJSONValue>;

    // Error domain of ConversionError; the code is the case.
    static const QString ConversionErrorDomain;
    enum class ConversionError : int {
        Unsupported = 1,
        NonFiniteNumber = 2,
        RootIsNotObject = 3,
        StructuralLimit = 4,
    };
    // `detail` is the carried text of Unsupported.
    static Error makeError(ConversionError error, const QString &detail = {});

    static constexpr qint64 kMaxEncodedBytes = 8'388'608;
    static constexpr int kMaxDepth = 64;
    static constexpr qint64 kMaxNodes = 100'000;
    static constexpr qint64 kMaxStructuralCharacters = 100'000;
    static constexpr qint64 kMaxContainerElements = 16'384;
    static constexpr qint64 kMaxKeyBytes = 32'768;

    // Counts the values of one decodeBounded call; shared by every nested
    // decodeValue of that call.
    class DecodingBudget {
    public:
        // StructuralLimit once 100,000 values have been taken.
        Status consumeNode();
        qint64 nodes() const;

    private:
        mutable std::mutex m_lock;
        qint64 m_nodes = 0;
    };

    // Null.
    SendableJSONValue() = default;

    static SendableJSONValue fromBool(bool value);
    static SendableJSONValue fromInteger(qint64 value);
    static SendableJSONValue fromUnsignedInteger(quint64 value);
    // Not checked here; encode() refuses a non-finite double.
    static SendableJSONValue fromDouble(double value);
    static SendableJSONValue fromString(QString value);
    static SendableJSONValue fromArray(Array elements);
    static SendableJSONValue fromObject(Object entries);

    // The only way from JSON text to a tree: a lexical preflight of the
    // bytes, the bounded JSON reader, then a budgeted conversion. The
    // reader's own syntax errors pass through unchanged.
    static Result<SendableJSONValue> decodeBounded(QByteArrayView bytes);

    // The per-value decoding step of decodeBounded, for one reader value at
    // `depth` below the root. Without a budget it refuses, so no unbounded
    // path into the tree exists.
    static Result<SendableJSONValue> decodeValue(const boost::json::value &value, int depth,
                                                 DecodingBudget *budget);

    // Converts a dictionary built in code (request bodies); always an object.
    static Result<SendableJSONValue> fromVariantMap(const QVariantMap &object);
    // Converts any dynamically typed value with a fresh node counter.
    static Result<SendableJSONValue> fromVariant(const QVariant &value);

    // Writes the tree as one JSON value; a non-finite double fails with
    // NonFiniteNumber.
    Status encode(boost::json::value &out) const;
    // Compact JSON text of encode().
    Result<QByteArray> encodedData() const;

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool boolValue() const { return m_bool; }
    qint64 integerValue() const { return m_int; }
    quint64 unsignedIntegerValue() const { return m_uint; }
    double doubleValue() const { return m_double; }
    const QString &stringValue() const { return m_string; }
    // Empty for values of another kind.
    const Array &arrayValue() const;
    const Object &objectValue() const;
    // The value under `key` of an object, or null for a missing key or a
    // value that is not an object.
    const SendableJSONValue &operator[](const QString &key) const;

    bool operator==(const SendableJSONValue &other) const;

private:
    static Result<SendableJSONValue> convertVariant(const QVariant &value, int depth, qint64 &nodes);
    static bool preflightEncodedJSON(QByteArrayView bytes);

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    qint64 m_int = 0;
    quint64 m_uint = 0;
    double m_double = 0.0;
    QString m_string;
    std::shared_ptr<const Array> m_array;
    std::shared_ptr<const Object> m_object;
};

} // namespace qs
