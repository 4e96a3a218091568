#include "Safety.h"

#include "Files.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <cerrno>

#include <sys/stat.h>

namespace qs::safety {

bool isOpenableExternalUrl(const QUrl &url, HttpLinks http)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("http"))
        return http == HttpLinks::Allow && !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

namespace {

// Some mail programs attach the local file a mailto link names in these keys.
bool isAttachmentKey(const QByteArray &encodedKey)
{
    // Decoded until stable, so "%61ttach" or "%2561ttach" count too.
    QByteArray key = encodedKey;
    for (int round = 0; round < 8; ++round) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(key);
        if (decoded == key)
            break;
        key = decoded;
    }
    // Form decoding reads "+" as a space, and some programs trim keys.
    key = key.replace('+', ' ').trimmed().toLower();
    return key == "attach" || key == "attachment";
}

// The mailto link without its attachment keys; other links unchanged.
QUrl withoutMailAttachments(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 || !url.hasQuery())
        return url;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    QList<QByteArray> kept;
    bool dropped = false;
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (isAttachmentKey(equals < 0 ? pair : pair.first(equals)))
            dropped = true;
        else
            kept.append(pair);
    }
    if (!dropped)
        return url;
    QUrl out = url;
    if (kept.isEmpty())
        out.setQuery(QString());
    else
        out.setQuery(QString::fromLatin1(kept.join('&')), QUrl::StrictMode);
    return out;
}

} // namespace

bool openExternalUrl(const QUrl &url, HttpLinks http)
{
    if (!isOpenableExternalUrl(url, http)) {
        // The scheme only: the rest of a link may carry tokens.
        qWarning("⚠️ Safety: refused to open a link with scheme \"%s\"", qPrintable(url.scheme()));
        return false;
    }
    return QDesktopServices::openUrl(withoutMailAttachments(url));
}

Result<QString> encodePathSegment(const QString &segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return UrlError::make(UrlError::BadURL,
                              QStringLiteral("“%1” cannot be used as a path segment.").arg(segment));
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodeQueryValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

namespace {

// An extension kept through a cut: ".docx", ".flow", not half a name.
constexpr int kMaxKeptExtensionBytes = 32;

qsizetype utf8Size(QStringView s) { return s.toUtf8().size(); }

// The longest prefix of `text` that fits in `maxBytes` of UTF-8 and ends at a
// grapheme boundary, or at a code-point boundary when a single grapheme is
// already too long.
QString cutToBytes(const QString &text, qsizetype maxBytes)
{
    qsizetype best = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary()) {
        if (utf8Size(QStringView(text).first(pos)) > maxBytes)
            break;
        best = pos;
    }
    if (best > 0)
        return text.first(best);
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const qsizetype add = utf8Size(QStringView(text).sliced(i, step));
        if (bytes + add > maxBytes)
            break;
        bytes += add;
        i += step;
    }
    return text.first(i);
}

Error invalidFileName(const QString &name)
{
    return Error(FileError::Domain, FileError::WriteInvalidFileName,
                 QStringLiteral("“%1” can’t be used as a file name.").arg(name));
}

} // namespace

Result<QString> sanitizeFileName(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u'/' || c == u'\\' || c.unicode() == 0 || c.category() == QChar::Other_Control)
            continue;
        clean.append(c);
    }
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return invalidFileName(name);
    if (utf8Size(clean) <= kMaxFileNameBytes)
        return clean;

    const qsizetype dot = clean.lastIndexOf(u'.');
    QString extension;
    QString base = clean;
    if (dot > 0) {
        const QString candidate = clean.sliced(dot);
        if (candidate.size() > 1 && utf8Size(candidate) <= kMaxKeptExtensionBytes) {
            extension = candidate;
            base = clean.first(dot);
        }
    }
    const QString result = cutToBytes(base, kMaxFileNameBytes - utf8Size(extension)) + extension;
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return invalidFileName(name);
    return result;
}

namespace {

QStringList pathComponents(const QString &path)
{
    QStringList out;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            out.append(part);
    }
    return out;
}

// `rest` below `base`: true unless an existing component is a symlink.
bool noLinksBelow(const QString &base, const QStringList &rest)
{
    QString current = base == QLatin1String("/") ? QString() : base;
    for (const QString &component : rest) {
        current += u'/' + component;
        struct stat st {};
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0)
            return errno == ENOENT; // nothing further down exists yet
        if (S_ISLNK(st.st_mode))
            return false;
    }
    return true;
}

} // namespace

bool isPathInside(const QString &child, const QString &parent)
{
    if (child.isEmpty() || parent.isEmpty())
        return false;
    const QString childAbs = QDir::isAbsolutePath(child) ? child : QDir::currentPath() + u'/' + child;
    const QStringList childParts = pathComponents(childAbs);
    // ".." after a symlink means something else to the kernel than to a
    // lexical clean-up, so it is never accepted.
    if (childParts.contains(QLatin1String("..")))
        return false;

    const QString parentClean = QDir::cleanPath(QDir::isAbsolutePath(parent) ? parent
                                                                             : QDir::currentPath() + u'/' + parent);
    QStringList bases{parentClean};
    const QString canonical = QFileInfo(parentClean).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != parentClean)
        bases.append(canonical);

    for (const QString &base : std::as_const(bases)) {
        const QStringList baseParts = pathComponents(base);
        if (childParts.size() < baseParts.size())
            continue;
        bool prefix = true;
        for (qsizetype i = 0; i < baseParts.size() && prefix; ++i)
            prefix = childParts.at(i) == baseParts.at(i);
        if (prefix)
            return noLinksBelow(base, childParts.mid(baseParts.size()));
    }
    return false;
}

namespace {
int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}
} // namespace

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty() || b.host().isEmpty())
        return false;
    const QString schemeA = a.scheme().toLower();
    const QString schemeB = b.scheme().toLower();
    return schemeA == schemeB && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(schemeA)) == b.port(defaultPort(schemeB));
}

bool isCredentialHeader(QByteArrayView name)
{
    const QByteArray lower = name.trimmed().toByteArray().toLower();
    return lower == "authorization" || lower == "proxy-authorization" || lower == "x-device-session"
        || lower == "cookie" || lower == "x-quillstone-dev-key";
}

QString redactSecret(QStringView secret)
{
    return secret.isEmpty() ? QStringLiteral("[empty]") : QStringLiteral("[redacted]");
}

RedirectVerdict judgeRedirect(const UrlRequest &current, const QUrl &target)
{
    // A cookie set by hand belongs to the exchange it was set for; the
    // caller reads the redirect itself.
    if (current.hasHeader("Cookie"))
        return RedirectVerdict::Refuse;
    if (current.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return RedirectVerdict::RefuseInsecure;
    return RedirectVerdict::Follow;
}

bool dropCredentialsForRedirect(UrlRequest &next, const QUrl &from)
{
    if (isSameOrigin(next.url, from))
        return false;
    const qsizetype before = next.headers.size();
    next.headers.removeIf([](const auto &header) { return isCredentialHeader(header.first); });
    return next.headers.size() != before;
}

Result<QString> childPath(const QString &folder, const QString &name)
{
    const Result<QString> clean = sanitizeFileName(name);
    if (!clean)
        return clean.error();
    if (folder.isEmpty())
        return invalidFileName(name);
    const QString path = QDir(folder).filePath(*clean);
    // A link planted under the sanitized name is never followed.
    if (!isPathInside(path, folder))
        return invalidFileName(name);
    return path;
}

Result<QString> storedPathInside(const QString &folder, const QString &storedPath)
{
    const auto outside = [&] {
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("The stored path “%1” does not lie inside its folder.").arg(storedPath));
    };
    if (folder.isEmpty() || storedPath.isEmpty() || storedPath.contains(QChar(0)))
        return outside();
    const QString base = QDir(folder).absolutePath();
    const QString path = QDir::isAbsolutePath(storedPath) ? storedPath : base + u'/' + storedPath;
    // The folder itself is not a stored item.
    if (!isPathInside(path, base) || QDir::cleanPath(path) == QDir::cleanPath(base))
        return outside();
    return QDir::cleanPath(path);
}

Result<QString> accountFolderName(const QString &normalizedAccountID)
{
    if (normalizedAccountID.isEmpty())
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("An empty account identifier cannot name a local folder."));
    const QString name = QString::fromLatin1(
        normalizedAccountID.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (name.size() > kMaxFileNameBytes)
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("The account identifier is too long for a local folder name."));
    return name;
}

QString plainTextAsHtml(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QLatin1String("<br>");
            break;
        case u'\n':
        case 0x2028:
        case 0x2029: out += QLatin1String("<br>"); break;
        default: out += QChar(c); break;
        }
    }
    return out;
}

ResultFence::Ticket ResultFence::ticket() const
{
    std::lock_guard guard(m_lock);
    return {m_generation, m_scope};
}

QString ResultFence::scope() const
{
    std::lock_guard guard(m_lock);
    return m_scope;
}

ResultFence::Ticket ResultFence::reset(const QString &scope)
{
    std::lock_guard guard(m_lock);
    ++m_generation;
    m_scope = scope;
    return {m_generation, m_scope};
}

ResultFence::Ticket ResultFence::advance()
{
    std::lock_guard guard(m_lock);
    ++m_generation;
    return {m_generation, m_scope};
}

bool ResultFence::isCurrent(const Ticket &ticket) const
{
    std::lock_guard guard(m_lock);
    return ticket.generation == m_generation && ticket.scope == m_scope;
}

} // namespace qs::safety
