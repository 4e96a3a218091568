#include "Json.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace qs::json {

namespace {

Error corrupt(const QString &why)
{
    return Error(ErrorDomain, kCorruptDataCode,
                 QStringLiteral("The data couldn’t be read because it isn’t in the correct format."),
                 {{QStringLiteral("NSDebugDescription"), why}});
}

// Boost.JSON 1.81 builds values the way its own parser does, except for
// doubles: its fast conversion can be off in the last bits (it misreads some
// 17-digit texts that our writers produce), so a value saved and read again
// would drift. Each double is converted again from its full text with the
// correctly rounded std::from_chars. A literal beyond the double range (1e400)
// is refused: no record of ours can hold it.
struct PreciseHandler {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    boost::json::value_stack st;
    std::string number;

    bool on_document_begin(boost::json::error_code &) { return true; }
    bool on_document_end(boost::json::error_code &) { return true; }
    bool on_object_begin(boost::json::error_code &) { return true; }
    bool on_object_end(std::size_t n, boost::json::error_code &) { st.push_object(n); return true; }
    bool on_array_begin(boost::json::error_code &) { return true; }
    bool on_array_end(std::size_t n, boost::json::error_code &) { st.push_array(n); return true; }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code &) { st.push_chars(s); return true; }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code &) { st.push_key(s); return true; }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code &) { st.push_chars(s); return true; }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code &) { st.push_string(s); return true; }
    bool on_number_part(boost::json::string_view s, boost::json::error_code &)
    {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code &)
    {
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code &)
    {
        number.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double fast, boost::json::string_view s, boost::json::error_code &ec)
    {
        number.append(s.data(), s.size());
        double precise = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), precise);
        number.clear();
        if (r.ec == std::errc::result_out_of_range && std::isfinite(fast) && std::fabs(fast) < 1.0) {
            precise = fast; // underflow towards zero: the tiny value Boost gave is fine
        } else if (r.ec != std::errc() || !std::isfinite(precise)) {
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        st.push_double(precise);
        return true;
    }
    bool on_bool(bool b, boost::json::error_code &) { st.push_bool(b); return true; }
    bool on_null(boost::json::error_code &) { st.push_null(); return true; }
    bool on_comment_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code &) { return true; }
};

void writeString(QByteArray &out, boost::json::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (unsigned char c : s) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xF]);
            } else {
                out.append(char(c));
            }
        }
    }
    out.append('"');
}

void writeDouble(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    char buf[64];
    std::to_chars_result r;
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
    else
        r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, int(r.ptr - buf));
}

struct Writer {
    bool sorted = false;
    bool pretty = false;
    QByteArray out;

    void newline(int depth)
    {
        out.append('\n');
        out.append(QByteArray(depth * 2, ' '));
    }

    void write(const boost::json::value &v, int depth)
    {
        switch (v.kind()) {
        case boost::json::kind::null: out.append("null"); break;
        case boost::json::kind::bool_: out.append(v.get_bool() ? "true" : "false"); break;
        case boost::json::kind::int64: out.append(QByteArray::number(qint64(v.get_int64()))); break;
        case boost::json::kind::uint64: out.append(QByteArray::number(quint64(v.get_uint64()))); break;
        case boost::json::kind::double_: writeDouble(out, v.get_double()); break;
        case boost::json::kind::string: writeString(out, v.get_string()); break;
        case boost::json::kind::array: writeArray(v.get_array(), depth); break;
        case boost::json::kind::object: writeObject(v.get_object(), depth); break;
        }
    }

    void writeArray(const boost::json::array &a, int depth)
    {
        out.append('[');
        bool first = true;
        for (const auto &item : a) {
            if (!first)
                out.append(',');
            first = false;
            if (pretty)
                newline(depth + 1);
            write(item, depth + 1);
        }
        if (pretty && !a.empty())
            newline(depth);
        out.append(']');
    }

    void writeObject(const boost::json::object &o, int depth)
    {
        std::vector<const boost::json::key_value_pair *> members;
        members.reserve(o.size());
        for (const auto &m : o)
            members.push_back(&m);
        // Keys of one object are unique, so byte order (which is code point
        // order for UTF-8) is a strict total order here.
        if (sorted)
            std::sort(members.begin(), members.end(), [](auto *a, auto *b) { return a->key() < b->key(); });
        out.append('{');
        bool first = true;
        for (const auto *m : members) {
            if (!first)
                out.append(',');
            first = false;
            if (pretty)
                newline(depth + 1);
            writeString(out, m->key());
            out.append(pretty ? " : " : ":");
            write(m->value(), depth + 1);
        }
        if (pretty && !members.empty())
            newline(depth);
        out.append('}');
    }
};

QByteArray writeWith(const boost::json::value &value, bool sorted, bool pretty)
{
    Writer w;
    w.sorted = sorted;
    w.pretty = pretty;
    w.write(value, 0);
    return std::move(w.out);
}

} // namespace

Result<boost::json::value> parse(QByteArrayView bytes, int maxDepth)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    boost::json::parse_options options;
    options.max_depth = std::size_t(std::max(maxDepth, 1));
    boost::json::basic_parser<PreciseHandler> parser(options);
    parser.handler().st.reset();
    boost::json::error_code ec;
    const std::size_t used = parser.write_some(false, bytes.data(), std::size_t(bytes.size()), ec);
    if (!ec && used < std::size_t(bytes.size()))
        ec = boost::json::error::extra_data;
    if (!ec && !parser.done())
        ec = boost::json::error::incomplete;
    if (ec)
        return corrupt(QString::fromStdString(ec.message()));
    return parser.handler().st.release();
}

Result<boost::json::object> parseObject(QByteArrayView bytes, int maxDepth)
{
    auto v = parse(bytes, maxDepth);
    if (!v)
        return v.error();
    if (!v->is_object())
        return corrupt(QStringLiteral("top-level value is not an object"));
    return std::move(v->get_object());
}

struct IncrementalParser::Impl {
    Impl(qint64 max, int depth)
        : maxBytes(std::max<qint64>(max, 0)),
          parser([depth] {
              boost::json::parse_options options;
              options.max_depth = std::size_t(std::max(depth, 1));
              return options;
          }())
    {
        parser.handler().st.reset();
    }

    bool refuse(const QString &why)
    {
        if (!error)
            error = corrupt(why);
        return false;
    }

    // After the value only white space may follow.
    bool onlyWhitespace(QByteArrayView bytes)
    {
        for (const char c : bytes) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return refuse(QString::fromStdString(boost::json::error_code(boost::json::error::extra_data).message()));
        }
        return true;
    }

    bool feed(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return true;
        if (parser.done())
            return onlyWhitespace(bytes);
        boost::json::error_code ec;
        const std::size_t used = parser.write_some(true, bytes.data(), std::size_t(bytes.size()), ec);
        if (ec)
            return refuse(QString::fromStdString(ec.message()));
        if (used < std::size_t(bytes.size()))
            return onlyWhitespace(bytes.sliced(qsizetype(used)));
        return true;
    }

    qint64 maxBytes;
    qint64 written = 0;
    // The first bytes wait here until a byte-order mark can be told apart.
    QByteArray head;
    bool headDone = false;
    bool finished = false;
    std::optional<Error> error;
    boost::json::basic_parser<PreciseHandler> parser;
};

IncrementalParser::IncrementalParser(qint64 maxBytes, int maxDepth) : d(std::make_unique<Impl>(maxBytes, maxDepth)) {}

IncrementalParser::~IncrementalParser() = default;

bool IncrementalParser::write(QByteArrayView chunk)
{
    if (d->error || d->finished)
        return !d->error;
    d->written += chunk.size();
    if (d->written > d->maxBytes)
        return d->refuse(QStringLiteral("more than %1 bytes").arg(d->maxBytes));
    if (!d->headDone) {
        d->head.append(chunk.data(), chunk.size());
        if (d->head.size() < 3)
            return true;
        d->headDone = true;
        const QByteArray head = std::exchange(d->head, {});
        return d->feed(QByteArrayView(head).sliced(head.startsWith("\xEF\xBB\xBF") ? 3 : 0));
    }
    return d->feed(chunk);
}

Result<boost::json::value> IncrementalParser::finish()
{
    if (!d->error && !d->finished) {
        d->finished = true;
        if (!d->headDone) {
            d->headDone = true;
            const QByteArray head = std::exchange(d->head, {});
            d->feed(head);
        }
        if (!d->error && !d->parser.done()) {
            boost::json::error_code ec;
            d->parser.write_some(false, nullptr, 0, ec);
            if (ec)
                d->refuse(QString::fromStdString(ec.message()));
            else if (!d->parser.done())
                d->refuse(QString::fromStdString(boost::json::error_code(boost::json::error::incomplete).message()));
        }
        if (!d->error)
            return d->parser.handler().st.release();
    }
    if (d->error)
        return *d->error;
    return corrupt(QStringLiteral("the parser was already finished"));
}

qint64 IncrementalParser::bytesWritten() const { return d->written; }

std::optional<Error> IncrementalParser::error() const { return d->error; }

QByteArray writeCompact(const boost::json::value &value) { return writeWith(value, false, false); }
QByteArray writeSorted(const boost::json::value &value) { return writeWith(value, true, false); }
QByteArray writePrettySorted(const boost::json::value &value) { return writeWith(value, true, true); }

boost::json::string toJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return boost::json::string(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())));
}

QString toQString(boost::json::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<QString> stringAt(const boost::json::object &object, std::string_view key)
{
    const auto *v = object.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_string());
}

double toReferenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateUnixOffset);
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Bounded to the range JavaScript dates use (about ±275,000 years), far
    // inside what QDateTime and qint64 milliseconds can hold.
    constexpr double kMaxUnixMs = 8.64e15;
    if (!std::isfinite(seconds))
        return {};
    const double unixMs = std::round((seconds + double(kReferenceDateUnixOffset)) * 1000.0);
    if (std::fabs(unixMs) > kMaxUnixMs)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(unixMs), Qt::UTC);
}

double referenceSecondsNow()
{
    return toReferenceSeconds(QDateTime::currentDateTimeUtc());
}

} // namespace qs::json
