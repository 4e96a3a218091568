#include "UserDefaults.h"

#include "Files.h"
#include "Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace qs {

namespace {

const QString kErrorDomain = QStringLiteral("qs.userDefaults");
enum : int { UnsupportedValue = 1, WriteFailed = 2 };

// Settings are small; anything beyond this is not a file we wrote.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// Nested lists and maps; each map level takes two JSON levels in the file.
constexpr int kMaxValueDepth = 24;
constexpr int kMaxFileDepth = 2 * kMaxValueDepth + 4;

constexpr const char *kDataTag = "$data";
constexpr const char *kDateTag = "$date";
constexpr const char *kDictTag = "$dict";

// Every map is wrapped in a one-key tag object, so a user's map can never be
// mistaken for bytes or a date when it is read back.
std::optional<boost::json::value> encode(const QVariant &v, int depth)
{
    if (depth > kMaxValueDepth)
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return boost::json::value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return boost::json::value(std::int64_t(v.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        if (u <= quint64(std::numeric_limits<qint64>::max()))
            return boost::json::value(std::int64_t(u));
        return boost::json::value(std::uint64_t(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return boost::json::value(d);
    }
    case QMetaType::QString:
        return boost::json::value(json::toJson(v.toString()));
    case QMetaType::QByteArray: {
        const QByteArray b64 = v.toByteArray().toBase64();
        boost::json::object o;
        o[kDataTag] = boost::json::string_view(b64.constData(), std::size_t(b64.size()));
        return boost::json::value(std::move(o));
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        boost::json::object o;
        o[kDateTag] = json::toReferenceSeconds(dt);
        return boost::json::value(std::move(o));
    }
    case QMetaType::QStringList: {
        boost::json::array a;
        for (const QString &s : v.toStringList())
            a.push_back(json::toJson(s));
        return boost::json::value(std::move(a));
    }
    case QMetaType::QVariantList: {
        boost::json::array a;
        for (const QVariant &item : v.toList()) {
            auto e = encode(item, depth + 1);
            if (!e)
                return std::nullopt;
            a.push_back(std::move(*e));
        }
        return boost::json::value(std::move(a));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        boost::json::object inner;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            auto e = encode(it.value(), depth + 1);
            if (!e)
                return std::nullopt;
            inner[json::toJson(it.key())] = std::move(*e);
        }
        boost::json::object o;
        o[kDictTag] = std::move(inner);
        return boost::json::value(std::move(o));
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> decode(const boost::json::value &v)
{
    switch (v.kind()) {
    case boost::json::kind::bool_: return QVariant(v.get_bool());
    case boost::json::kind::int64: return QVariant(qint64(v.get_int64()));
    case boost::json::kind::uint64: return QVariant(quint64(v.get_uint64()));
    case boost::json::kind::double_: return QVariant(v.get_double());
    case boost::json::kind::string: return QVariant(json::toQString(v.get_string()));
    case boost::json::kind::array: {
        QVariantList list;
        for (const auto &item : v.get_array()) {
            auto d = decode(item);
            if (!d)
                return std::nullopt;
            list.append(std::move(*d));
        }
        return QVariant(list);
    }
    case boost::json::kind::object: {
        const auto &o = v.get_object();
        if (o.size() != 1)
            return std::nullopt;
        const auto &tag = o.begin()->key();
        const auto &payload = o.begin()->value();
        if (tag == kDataTag && payload.is_string()) {
            const auto &s = payload.get_string();
            auto bytes = QByteArray::fromBase64Encoding(QByteArray(s.data(), qsizetype(s.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
            if (!bytes)
                return std::nullopt;
            return QVariant(*bytes);
        }
        if (tag == kDateTag && payload.is_number()) {
            const QDateTime dt = json::fromReferenceSeconds(payload.to_number<double>());
            if (!dt.isValid())
                return std::nullopt;
            return QVariant(dt);
        }
        if (tag == kDictTag && payload.is_object()) {
            QVariantMap map;
            for (const auto &m : payload.get_object()) {
                auto d = decode(m.value());
                if (!d)
                    return std::nullopt;
                map.insert(json::toQString(m.key()), std::move(*d));
            }
            return QVariant(map);
        }
        return std::nullopt;
    }
    case boost::json::kind::null:
        return std::nullopt;
    }
    return std::nullopt;
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<double> toReal(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *instance = [] {
        auto *d = new UserDefaults(standardFilePath());
        // Created on first use, possibly by a worker; it belongs to the main
        // thread like every other app-wide service.
        if (auto *app = QCoreApplication::instance(); app && d->thread() != app->thread())
            d->moveToThread(app->thread());
        return d;
    }();
    return *instance;
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Quillstone/UserDefaults.json");
}

UserDefaults::UserDefaults(QString filePath, QObject *parent) : QObject(parent), m_filePath(std::move(filePath))
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

void UserDefaults::reload(const QString &filePath)
{
    QMutexLocker lock(&m_mutex);
    m_filePath = filePath;
    m_values.clear();
    m_unreadable.clear();
    loadLocked();
}

void UserDefaults::loadLocked()
{
    auto bytes = files::readBounded(m_filePath, kMaxFileBytes);
    QString problem;
    if (!bytes) {
        const int code = bytes.error().code;
        if (code == FileError::ReadNoSuchFile)
            return;
        if (code != FileError::ReadTooLarge) {
            // Present but unreadable (permissions, I/O): leave the file alone
            // and work from memory.
            qWarning().noquote() << "⚠️ UserDefaults: cannot read" << m_filePath << bytes.error().description;
            return;
        }
        problem = QStringLiteral("file too large");
    } else {
        auto root = json::parseObject(*bytes, kMaxFileDepth);
        const boost::json::value *values = root ? root->if_contains("values") : nullptr;
        if (values && values->is_object()) {
            for (const auto &m : values->get_object()) {
                const QString key = json::toQString(m.key());
                if (auto v = decode(m.value())) {
                    m_values.insert(key, std::move(*v));
                } else {
                    qWarning().noquote() << "⚠️ UserDefaults: unreadable value kept as is for key" << key;
                    m_unreadable.insert(key, json::writeCompact(m.value()));
                }
            }
            return;
        }
        problem = root ? QStringLiteral("no values object") : root.error().userInfoString("NSDebugDescription");
    }

    // Keep the damaged file for inspection instead of overwriting it with
    // an empty store at the next change.
    const QString aside = m_filePath + QStringLiteral(".corrupt-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    QFile::rename(m_filePath, aside);
    qWarning().noquote() << "⚠️ UserDefaults: unreadable settings file (" + problem + ") moved to" << aside;
}

Status UserDefaults::writeLocked()
{
    boost::json::object values;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (auto e = encode(it.value(), 0))
            values[json::toJson(it.key())] = std::move(*e);
    }
    for (auto it = m_unreadable.cbegin(); it != m_unreadable.cend(); ++it) {
        if (auto raw = json::parse(it.value(), kMaxFileDepth))
            values[json::toJson(it.key())] = std::move(*raw);
    }
    boost::json::object root;
    root["version"] = 1;
    root["values"] = std::move(values);
    const QByteArray bytes = json::writePrettySorted(root);

    const auto fail = [this](const QString &why) {
        qWarning().noquote() << "❌ UserDefaults: cannot write" << m_filePath << why;
        return Error(kErrorDomain, WriteFailed, QStringLiteral("The settings could not be saved."),
                     {{QStringLiteral("NSDebugDescription"), why}});
    };
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return fail(QStringLiteral("cannot create folder"));
    // A crash mid-write leaves the previous file, never a torn one.
    Status written = files::writeAtomically(m_filePath, bytes);
    if (!written)
        return fail(written.error().description);
    return {};
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool UserDefaults::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == u"true" || s == u"yes" || s == u"1")
            return true;
        if (s == u"false" || s == u"no" || s == u"0")
            return false;
    }
    return fallback;
}

qint64 UserDefaults::integer(const QString &key, qint64 fallback) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return i;
    }
    const auto d = toReal(v);
    if (!d)
        return fallback;
    // Saturate instead of the undefined behaviour of an out-of-range cast.
    constexpr double kLimit = 9223372036854775807.0;
    if (*d >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (*d <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(*d);
}

double UserDefaults::real(const QString &key, double fallback) const
{
    return toReal(object(key)).value_or(fallback);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(v))
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringList(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &item : v.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

std::optional<QVariantList> UserDefaults::list(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    return std::nullopt;
}

std::optional<QVariantMap> UserDefaults::map(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

Status UserDefaults::set(const QString &key, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return remove(key);
    auto encoded = encode(value, 0);
    if (!encoded)
        return Error(kErrorDomain, UnsupportedValue,
                     QStringLiteral("This kind of value cannot be stored in the settings."),
                     {{QStringLiteral("NSDebugDescription"), QString::fromLatin1(value.typeName())}});
    // Keep in memory exactly what a reload would give back, so a value reads
    // the same before and after a restart.
    auto normalized = decode(*encoded);
    Q_ASSERT(normalized);
    Status status;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_values.constFind(key);
        if (it != m_values.cend() && encode(it.value(), 0) == encoded)
            return {};
        m_unreadable.remove(key);
        m_values.insert(key, std::move(*normalized));
        status = writeLocked();
    }
    emit changed(key);
    return status;
}

Status UserDefaults::remove(const QString &key)
{
    Status status;
    {
        QMutexLocker lock(&m_mutex);
        const bool hadUnreadable = m_unreadable.remove(key) > 0;
        if (!m_values.remove(key) && !hadUnreadable)
            return {};
        status = writeLocked();
    }
    emit changed(key);
    return status;
}

QStringList UserDefaults::keys(const QString &prefix) const
{
    QStringList out;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
            if (it.key().startsWith(prefix))
                out.append(it.key());
        }
        for (auto it = m_unreadable.cbegin(); it != m_unreadable.cend(); ++it) {
            if (it.key().startsWith(prefix))
                out.append(it.key());
        }
    }
    out.sort();
    return out;
}

} // namespace qs
