#include "Json.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The output grows in large steps and is written through a raw pointer:
// appending byte by byte to a QByteArray checks for sharing on every call.
class Output {
public:
    explicit Output(qsizetype expected) { m_bytes.resize(std::max<qsizetype>(expected, 256)); m_data = m_bytes.data(); }

    char *reserve(qsizetype n)
    {
        if (m_size + n > m_bytes.size()) {
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + n));
            m_data = m_bytes.data();
        }
        return m_data + m_size;
    }
    void commit(char *end) { m_size = qsizetype(end - m_data); }
    void put(char c) { *reserve(1) = c; ++m_size; }
    void put(const char *text, qsizetype n)
    {
        std::memcpy(reserve(n), text, std::size_t(n));
        m_size += n;
    }
    template <std::size_t N>
    void put(const char (&literal)[N]) { put(literal, qsizetype(N - 1)); }
    QByteArray take()
    {
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    char *m_data = nullptr;
    qsizetype m_size = 0;
};

// 0: copied as it is; otherwise the character after the backslash, 'u' for
// the \u00XX form.
constexpr std::array<char, 256> makeEscapes()
{
    std::array<char, 256> table {};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = 'u';
    table['"'] = '"';
    table['\\'] = '\\';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    return table;
}
constexpr std::array<char, 256> kEscapes = makeEscapes();

void writeString(Output &out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    // Room for the worst case (six bytes per input byte) is taken a block at
    // a time, so a long text does not reserve six times its size.
    constexpr std::size_t kBlock = 16384;
    out.put('"');
    for (std::size_t at = 0; at < s.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, s.size() - at);
        char *p = out.reserve(qsizetype(n) * 6);
        const char *run = s.data() + at;
        const char *const end = run + n;
        for (const char *i = run; i != end; ++i) {
            const char e = kEscapes[static_cast<unsigned char>(*i)];
            if (!e)
                continue;
            std::memcpy(p, run, std::size_t(i - run));
            p += i - run;
            *p++ = '\\';
            if (e == 'u') {
                const auto c = static_cast<unsigned char>(*i);
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[c >> 4];
                *p++ = hex[c & 0xF];
            } else {
                *p++ = e;
            }
            run = i + 1;
        }
        std::memcpy(p, run, std::size_t(end - run));
        p += end - run;
        out.commit(p);
    }
    out.put('"');
}

bool isAscii(const char16_t *data, qsizetype n)
{
    qsizetype i = 0;
    char16_t any = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8)
        acc = _mm_or_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)));
    const __m128i high = _mm_and_si128(acc, _mm_set1_epi16(short(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    for (; i < n; ++i)
        any |= data[i];
    return any < 0x80;
}

// The same escapes for UTF-16 text that is all ASCII, without converting it
// to UTF-8 first; other text is converted as QString::toUtf8() does.
void writeString(Output &out, QStringView text)
{
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    if (!isAscii(data, text.size())) {
        const QByteArray utf8 = text.toUtf8();
        writeString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
        return;
    }
    static const char hex[] = "0123456789abcdef";
    constexpr qsizetype kBlock = 16384;
    out.put('"');
    for (qsizetype at = 0; at < text.size(); at += kBlock) {
        const qsizetype n = std::min(kBlock, text.size() - at);
        char *p = out.reserve(n * 6);
        const char16_t *i = data + at;
        const char16_t *const end = i + n;
        while (i != end) {
            // Eight characters that need no escape are narrowed at once;
            // otherwise up to eight go one by one.
            const char16_t *stop = end - i >= 8 ? i + 8 : end;
#if defined(__SSE2__)
            if (stop - i == 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(i));
                const __m128i special =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')),
                                              _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))),
                                 _mm_cmplt_epi16(v, _mm_set1_epi16(0x20)));
                if (_mm_movemask_epi8(special) == 0) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
                    p += 8;
                    i += 8;
                    continue;
                }
            }
#endif
            for (; i != stop; ++i) {
                const auto c = static_cast<unsigned char>(*i);
                const char e = kEscapes[c];
                if (!e) {
                    *p++ = char(c);
                } else if (e == 'u') {
                    std::memcpy(p, "\\u00", 4);
                    p[4] = hex[c >> 4];
                    p[5] = hex[c & 0xF];
                    p += 6;
                } else {
                    *p++ = '\\';
                    *p++ = e;
                }
            }
        }
        out.commit(p);
    }
    out.put('"');
}

void writeDouble(Output &out, double d)
{
    if (!std::isfinite(d)) {
        out.put("null");
        return;
    }
    char *p = out.reserve(64);
    std::to_chars_result r;
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
        r = std::to_chars(p, p + 64, static_cast<long long>(d));
    else
        r = std::to_chars(p, p + 64, d);
    out.commit(r.ptr);
}

template <typename Integer>
void writeInteger(Output &out, Integer value)
{
    char *p = out.reserve(24);
    out.commit(std::to_chars(p, p + 24, value).ptr);
}

std::string_view view(boost::json::string_view s)
{
    return {s.data(), s.size()};
}

struct Writer {
    bool sorted = false;
    bool pretty = false;
    Output &out;

    void newline(int depth)
    {
        const qsizetype n = qsizetype(depth) * 2 + 1;
        char *p = out.reserve(n);
        *p = '\n';
        std::memset(p + 1, ' ', std::size_t(n - 1));
        out.commit(p + n);
    }

    void write(const boost::json::value &v, int depth)
    {
        switch (v.kind()) {
        case boost::json::kind::null: out.put("null"); break;
        case boost::json::kind::bool_:
            if (v.get_bool())
                out.put("true");
            else
                out.put("false");
            break;
        case boost::json::kind::int64: writeInteger(out, std::int64_t(v.get_int64())); break;
        case boost::json::kind::uint64: writeInteger(out, std::uint64_t(v.get_uint64())); break;
        case boost::json::kind::double_: writeDouble(out, v.get_double()); break;
        case boost::json::kind::string: writeString(out, view(v.get_string())); break;
        case boost::json::kind::array: writeArray(v.get_array(), depth); break;
        case boost::json::kind::object: writeObject(v.get_object(), depth); break;
        }
    }

    void writeArray(const boost::json::array &a, int depth)
    {
        out.put('[');
        bool first = true;
        for (const auto &item : a) {
            if (!first)
                out.put(',');
            first = false;
            if (pretty)
                newline(depth + 1);
            write(item, depth + 1);
        }
        if (pretty && !a.empty())
            newline(depth);
        out.put(']');
    }

    void member(const boost::json::key_value_pair &m, bool first, int depth)
    {
        if (!first)
            out.put(',');
        if (pretty)
            newline(depth + 1);
        writeString(out, view(m.key()));
        if (pretty)
            out.put(" : ");
        else
            out.put(':');
        write(m.value(), depth + 1);
    }

    void writeObject(const boost::json::object &o, int depth)
    {
        out.put('{');
        if (sorted && o.size() > 1) {
            // Small objects (every record of ours) sort on the stack.
            constexpr std::size_t kInline = 32;
            const boost::json::key_value_pair *inlineMembers[kInline];
            std::vector<const boost::json::key_value_pair *> heap;
            const boost::json::key_value_pair **members = inlineMembers;
            if (o.size() > kInline) {
                heap.resize(o.size());
                members = heap.data();
            }
            std::size_t n = 0;
            for (const auto &m : o)
                members[n++] = &m;
            // Keys of one object are unique, so byte order (which is code
            // point order for UTF-8) is a strict total order here.
            std::sort(members, members + n, [](auto *a, auto *b) { return view(a->key()) < view(b->key()); });
            for (std::size_t i = 0; i < n; ++i)
                member(*members[i], i == 0, depth);
        } else {
            bool first = true;
            for (const auto &m : o) {
                member(m, first, depth);
                first = false;
            }
        }
        if (pretty && !o.empty())
            newline(depth);
        out.put('}');
    }
};

QByteArray writeWith(const boost::json::value &value, bool sorted, bool pretty)
{
    Output out(4096);
    Writer w{sorted, pretty, out};
    w.write(value, 0);
    return out.take();
}

} // namespace

Result<boost::json::value> parse(QByteArrayView bytes, int maxDepth)
{
    return parse(bytes, maxDepth, {});
}

Result<boost::json::value> parse(QByteArrayView bytes, int maxDepth, boost::json::storage_ptr storage)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    boost::json::parse_options options;
    options.max_depth = std::size_t(std::max(maxDepth, 1));
    boost::json::basic_parser<PreciseHandler> parser(options);
    parser.handler().st.reset(std::move(storage));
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

struct PrettyStreamWriter::Impl {
    explicit Impl(qsizetype expected) : out(expected) {}

    void newline(qsizetype depth)
    {
        const qsizetype n = depth * 2 + 1;
        char *p = out.reserve(n);
        *p = '\n';
        std::memset(p + 1, ' ', std::size_t(n - 1));
        out.commit(p + n);
    }

    // What goes before a value: nothing after a key or at the top, a comma
    // and a new line inside an array.
    void beforeValue()
    {
        if (afterKey) {
            afterKey = false;
            return;
        }
        if (counts.empty())
            return;
        if (counts.back()++ > 0)
            out.put(',');
        newline(qsizetype(counts.size()));
    }

    void close(char bracket)
    {
        const int members = counts.back();
        counts.pop_back();
        if (members > 0)
            newline(qsizetype(counts.size()));
        out.put(bracket);
    }

    Output out;
    std::vector<int> counts;
    bool afterKey = false;
};

PrettyStreamWriter::PrettyStreamWriter(qsizetype expectedBytes) : d(std::make_unique<Impl>(expectedBytes)) {}

PrettyStreamWriter::~PrettyStreamWriter() = default;

void PrettyStreamWriter::beginObject()
{
    d->beforeValue();
    d->out.put('{');
    d->counts.push_back(0);
}

void PrettyStreamWriter::endObject() { d->close('}'); }

void PrettyStreamWriter::beginArray()
{
    d->beforeValue();
    d->out.put('[');
    d->counts.push_back(0);
}

void PrettyStreamWriter::endArray() { d->close(']'); }

void PrettyStreamWriter::key(std::string_view name)
{
    if (d->counts.back()++ > 0)
        d->out.put(',');
    d->newline(qsizetype(d->counts.size()));
    writeString(d->out, name);
    d->out.put(" : ");
    d->afterKey = true;
}

void PrettyStreamWriter::string(QStringView text)
{
    d->beforeValue();
    writeString(d->out, text);
}

void PrettyStreamWriter::integer(qint64 value)
{
    d->beforeValue();
    writeInteger(d->out, std::int64_t(value));
}

void PrettyStreamWriter::value(const boost::json::value &value)
{
    d->beforeValue();
    Writer w{true, true, d->out};
    w.write(value, int(d->counts.size()));
}

QByteArray PrettyStreamWriter::take() { return d->out.take(); }

boost::json::string toJson(const QString &text)
{
    // ASCII text (nearly every string we store) is narrowed straight into
    // the JSON string; other text goes through toUtf8(), so a lone surrogate
    // becomes U+FFFD exactly as before.
    const qsizetype n = text.size();
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= data[i];
    if (any < 0x80) {
        boost::json::string out;
        out.resize(std::size_t(n));
        char *p = out.data();
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(data[i]);
        return out;
    }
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
