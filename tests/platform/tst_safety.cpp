#include "platform/Files.h"
#include "platform/Safety.h"
#include "platform/UrlSession.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrlQuery>
#include <QtTest>

using namespace qs;
using namespace qs::safety;

// Catches what openExternalUrl hands to the desktop, so no browser starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl &url) { opened.append(url); }
};

class TestSafety : public QObject {
    Q_OBJECT

    const QStringList m_schemes{"https", "http", "mailto", "file", "javascript", "ridororazu", "ftp", "smb", "data"};

private slots:
    void initTestCase()
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }
    void cleanupTestCase()
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void externalLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowHttp");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://www.tabroom.com/index/tourn?x=1" << false << true;
        QTest::newRow("upper-case scheme") << "HTTPS://Example.com/" << false << true;
        QTest::newRow("https without host") << "https:///etc/passwd" << false << false;
        QTest::newRow("http refused") << "http://example.com/" << false << false;
        QTest::newRow("http allowed for web pages") << "http://example.com/" << true << true;
        QTest::newRow("mailto") << "mailto:coach@example.com" << false << true;
        QTest::newRow("file") << "file:///home/user/.ssh/id_rsa" << true << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << false;
        QTest::newRow("own scheme") << "ridororazu://collaborate/123" << true << false;
        QTest::newRow("ftp") << "ftp://example.com/x" << true << false;
        QTest::newRow("smb") << "smb://host/share" << true << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << true << false;
        QTest::newRow("relative") << "/etc/passwd" << true << false;
        QTest::newRow("empty") << "" << true << false;
    }
    void externalLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowHttp);
        QFETCH(bool, opens);
        const QUrl u(url);
        const HttpLinks http = allowHttp ? HttpLinks::Allow : HttpLinks::Refuse;
        m_catcher.opened.clear();
        QCOMPARE(isOpenableExternalUrl(u, http), opens);
        if (!opens)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to open"));
        QCOMPARE(openExternalUrl(u, http), opens);
        QCOMPARE(m_catcher.opened, opens ? QList<QUrl>{u} : QList<QUrl>{});
    }

    // Some mail programs attach the local file a mailto link names.
    void mailLinksLoseAttachments_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("handedOver");
        QTest::newRow("attach") << "mailto:coach@example.com?attach=/home/u/.ssh/id_rsa"
                                << "mailto:coach@example.com";
        QTest::newRow("attachment, upper case") << "mailto:coach@example.com?ATTACHMENT=file:///etc/passwd"
                                                << "mailto:coach@example.com";
        QTest::newRow("among other keys") << "mailto:c@example.com?subject=Round%201&Attach=%2Fetc%2Fpasswd&body=hi"
                                          << "mailto:c@example.com?subject=Round%201&body=hi";
        QTest::newRow("repeated, last") << "mailto:c@example.com?cc=d@example.com&attach=a&attachment=b"
                                        << "mailto:c@example.com?cc=d@example.com";
        QTest::newRow("percent-encoded key") << "mailto:c@example.com?%61ttach=/etc/passwd&subject=x"
                                             << "mailto:c@example.com?subject=x";
        QTest::newRow("encoded twice") << "mailto:c@example.com?%2561TTACHMENT=/etc/passwd"
                                       << "mailto:c@example.com";
        QTest::newRow("key without value") << "mailto:c@example.com?attach&subject=x"
                                           << "mailto:c@example.com?subject=x";
        QTest::newRow("key padded with spaces") << "mailto:c@example.com?%20attach+=/etc/passwd"
                                                << "mailto:c@example.com";
        QTest::newRow("similar keys stay") << "mailto:c@example.com?attached=1&subject=attach%3Dx"
                                           << "mailto:c@example.com?attached=1&subject=attach%3Dx";
        QTest::newRow("web link untouched") << "https://example.com/?attach=/etc/passwd"
                                            << "https://example.com/?attach=/etc/passwd";
    }
    void mailLinksLoseAttachments()
    {
        QFETCH(QString, url);
        QFETCH(QString, handedOver);
        m_catcher.opened.clear();
        QVERIFY(openExternalUrl(QUrl(url)));
        QCOMPARE(m_catcher.opened.size(), 1);
        QCOMPARE(m_catcher.opened.first().toString(QUrl::FullyEncoded), handedOver);
    }

    void pathSegments_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("encoded"); // empty: refused
        QTest::newRow("plain id") << "6f1c2a90-aa01" << "6f1c2a90-aa01";
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        QTest::newRow("query and fragment") << "a?b#c" << "a%3Fb%23c";
        QTest::newRow("percent") << "100%" << "100%25";
        QTest::newRow("space") << "Round 1" << "Round%201";
        QTest::newRow("traversal in a name") << "../admin" << "..%2Fadmin";
        QTest::newRow("backslash") << "..\\x" << "..%5Cx";
        QTest::newRow("three dots") << "..." << "...";
        QTest::newRow("unreserved") << "A-z_0.9~" << "A-z_0.9~";
        QTest::newRow("non-ASCII") << "é" << "%C3%A9";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << ".." << "";
    }
    void pathSegments()
    {
        QFETCH(QString, input);
        QFETCH(QString, encoded);
        auto result = encodePathSegment(input);
        if (encoded.isEmpty()) {
            QVERIFY(!result.ok());
            QCOMPARE(result.error().domain, UrlError::Domain);
            QCOMPARE(result.error().code, int(UrlError::BadURL));
            return;
        }
        QVERIFY(result.ok());
        QCOMPARE(*result, encoded);
        // In a URL it stays one segment below its prefix, even after
        // dot-segment normalisation.
        const QUrl url("https://api.example.com/flows/" + *result + "/share");
        const QUrl normalised = url.adjusted(QUrl::NormalizePathSegments);
        QCOMPARE(normalised.path(QUrl::FullyEncoded), "/flows/" + encoded + "/share");
        const QStringList segments = normalised.path(QUrl::FullyEncoded).split('/');
        QCOMPARE(segments.size(), 4);
        QCOMPARE(QUrl::fromPercentEncoding(segments.at(2).toLatin1()), input);
    }

    void queryValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("delimiters") << "a&b=c+d #e" << "a%26b%3Dc%2Bd%20%23e";
        QTest::newRow("plain") << "policy" << "policy";
        QTest::newRow("slash and question mark") << "x/y?z" << "x%2Fy%3Fz";
        QTest::newRow("percent") << "50%" << "50%25";
        QTest::newRow("non-ASCII") << "Ünï" << "%C3%9Cn%C3%AF";
    }
    void queryValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(encodeQueryValue(value), encoded);
        // The value comes back whole as one query item; nothing leaks into
        // another parameter.
        QUrl url("https://api.example.com/search");
        url.setQuery("q=" + encodeQueryValue(value) + "&page=2");
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue("q", QUrl::FullyDecoded), value);
        QCOMPARE(query.queryItemValue("page"), QString("2"));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("ordinary") << "Round 1 vs. Lakeside.flow" << "Round 1 vs. Lakeside.flow";
        QTest::newRow("slashes") << "a/b\\c" << "abc";
        QTest::newRow("traversal") << "../../etc/passwd" << "....etcpasswd";
        QTest::newRow("NUL") << QString::fromUtf16(u"x\u0000y", 3) << "xy";
        QTest::newRow("C0 and DEL") << "tab\there\r\n\x7f" << "tabhere";
        QTest::newRow("C1 control") << QString::fromUtf16(u"a\u0085b") << "ab";
        QTest::newRow("hidden file kept") << ".notes" << ".notes";
        QTest::newRow("unicode kept") << "Café – 🎯.docx" << "Café – 🎯.docx";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only slashes") << "///" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("dot dot after stripping") << "./." << "";
        QTest::newRow("exactly 255 bytes") << QString(255, 'a') << QString(255, 'a');
        QTest::newRow("long with extension") << QString(300, 'a') + ".docx" << QString(250, 'a') + ".docx";
        QTest::newRow("long without extension") << QString(300, 'b') << QString(255, 'b');
        QTest::newRow("long extension is not kept") << "a." + QString(300, 'x') << "a." + QString(253, 'x');
    }
    void fileNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        auto result = sanitizeFileName(input);
        if (expected.isEmpty()) {
            QVERIFY(!result.ok());
            QCOMPARE(result.error().domain, FileError::Domain);
            QCOMPARE(result.error().code, int(FileError::WriteInvalidFileName));
            return;
        }
        QVERIFY(result.ok());
        QCOMPARE(*result, expected);
    }

    void fileNamesCutAtCharacterBoundaries_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("extension");
        QTest::newRow("two-byte letters") << "é" << ".txt";
        QTest::newRow("three-byte letters") << "語" << ".flow";
        QTest::newRow("four-byte emoji") << "🎯" << "";
        QTest::newRow("combining sequence") << QString::fromUtf16(u"e\u0301") << ".rtf";
        QTest::newRow("emoji family") << QString::fromUtf16(u"👩\u200d👩\u200d👧") << ".docx";
    }
    void fileNamesCutAtCharacterBoundaries()
    {
        QFETCH(QString, unit);
        QFETCH(QString, extension);
        const QString input = unit.repeated(200) + extension;
        auto result = sanitizeFileName(input);
        QVERIFY(result.ok());
        const QByteArray utf8 = result->toUtf8();
        QVERIFY(utf8.size() <= kMaxFileNameBytes);
        QVERIFY(utf8.size() > kMaxFileNameBytes - unit.toUtf8().size());
        QVERIFY(result->endsWith(extension));
        // Nothing but whole units before the extension: no split letter,
        // emoji or combining sequence.
        const QString base = result->chopped(extension.size());
        QCOMPARE(base, unit.repeated(base.size() / unit.size()));
        // The file system takes the name, also through an atomic write.
        test::TestHome home;
        QVERIFY(files::writeAtomically(home.path() + '/' + *result, "x").ok());
        QVERIFY(QFileInfo::exists(home.path() + '/' + *result));
    }

    void pathContainment_data()
    {
        QTest::addColumn<QString>("child"); // relative to the fixture root, "$P" = the parent
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("inside");
        QTest::newRow("file inside") << "$P/inside/file.json" << "store" << true;
        QTest::newRow("the folder itself") << "$P" << "store" << true;
        QTest::newRow("not created yet") << "$P/new/deeper/file" << "store" << true;
        QTest::newRow("redundant slashes and dots") << "$P//inside/./file.json" << "store" << true;
        QTest::newRow("dot dot out") << "$P/../outside/secret" << "store" << false;
        QTest::newRow("dot dot back in") << "$P/inside/../inside/file.json" << "store" << false;
        QTest::newRow("sibling with common prefix") << "$P-other/file" << "store" << false;
        QTest::newRow("planted link to outside") << "$P/evil/secret" << "store" << false;
        QTest::newRow("planted link itself") << "$P/evil" << "store" << false;
        QTest::newRow("planted link to a file") << "$P/inside/evil-file" << "store" << false;
        QTest::newRow("outside") << "outside/secret" << "store" << false;
        QTest::newRow("parent reached through our own link") << "$P/inside/file.json" << "store-link" << true;
        QTest::newRow("canonical child, linked parent") << "store/inside/file.json" << "store-link" << true;
    }
    void pathContainment()
    {
        QFETCH(QString, child);
        QFETCH(QString, parent);
        QFETCH(bool, inside);
        test::TestHome home;
        const QString root = home.path();
        QVERIFY(QDir().mkpath(root + "/store/inside"));
        QVERIFY(QDir().mkpath(root + "/outside"));
        QVERIFY(files::writeAtomically(root + "/outside/secret", "s").ok());
        QVERIFY(files::writeAtomically(root + "/store/inside/file.json", "{}").ok());
        QVERIFY(QFile::link(root + "/outside", root + "/store/evil"));
        QVERIFY(QFile::link(root + "/outside/secret", root + "/store/inside/evil-file"));
        QVERIFY(QFile::link(root + "/store", root + "/store-link"));

        const QString parentPath = root + '/' + parent;
        QString childPath = child;
        childPath.replace("$P", parentPath);
        if (!childPath.startsWith('/'))
            childPath = root + '/' + childPath;
        QCOMPARE(isPathInside(childPath, parentPath), inside);
        QVERIFY(!isPathInside(QString(), parentPath));
    }

    void origins_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("same origin, other path") << "https://api.x.com/a?q=1" << "https://api.x.com/b" << true;
        QTest::newRow("explicit default port") << "https://api.x.com:443/a" << "https://api.x.com/b" << true;
        QTest::newRow("host case") << "https://API.x.com/" << "https://api.x.com/" << true;
        QTest::newRow("other port") << "https://api.x.com:8443/" << "https://api.x.com/" << false;
        QTest::newRow("downgrade to http") << "https://api.x.com/" << "http://api.x.com/" << false;
        QTest::newRow("subdomain") << "https://api.x.com/" << "https://x.com/" << false;
        QTest::newRow("look-alike suffix") << "https://api.x.com/" << "https://api.x.com.evil.net/" << false;
        QTest::newRow("no host") << "file:///a" << "file:///a" << false;
        QTest::newRow("invalid") << "" << "" << false;
    }
    void origins()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(isSameOrigin(QUrl(a), QUrl(b)), same);
        QCOMPARE(isSameOrigin(QUrl(b), QUrl(a)), same);
    }

    void credentialHeaders_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("credential");
        QTest::newRow("Authorization") << QByteArray("Authorization") << true;
        QTest::newRow("lower-case") << QByteArray("authorization") << true;
        QTest::newRow("proxy credentials") << QByteArray("Proxy-Authorization") << true;
        QTest::newRow("proxy credentials, lower-case") << QByteArray("proxy-authorization") << true;
        QTest::newRow("device session") << QByteArray("X-Device-Session") << true;
        QTest::newRow("cookie") << QByteArray("COOKIE") << true;
        QTest::newRow("dev key") << QByteArray("X-Quillstone-Dev-Key") << true;
        QTest::newRow("content type") << QByteArray("Content-Type") << false;
        QTest::newRow("prefix only") << QByteArray("X-Device") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void credentialHeaders()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, credential);
        QCOMPARE(isCredentialHeader(name), credential);
    }

    void redaction()
    {
        const QString token = "eyJhbGciOiJIUzI1NiJ9.eyJ1c2VyX2lkIjoiNDIifQ.sig";
        const QString shown = redactSecret(token);
        QVERIFY(!shown.contains(token.left(6)));
        QVERIFY(!shown.contains("sig"));
        QCOMPARE(redactSecret(u""), QString("[empty]"));
    }

    void redirectVerdicts_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("handSetCookie");
        QTest::addColumn<int>("verdict");
        const int follow = int(RedirectVerdict::Follow);
        const int refuse = int(RedirectVerdict::Refuse);
        const int insecure = int(RedirectVerdict::RefuseInsecure);
        QTest::newRow("https to https elsewhere") << "https://a.example/x" << "https://b.example/y" << false << follow;
        QTest::newRow("http to https") << "http://a.example/x" << "https://a.example/x" << false << follow;
        QTest::newRow("http to http") << "http://a.example/x" << "http://b.example/x" << false << follow;
        QTest::newRow("https to http") << "https://a.example/x" << "http://a.example/x" << false << insecure;
        QTest::newRow("upper-case schemes") << "HTTPS://a.example/x" << "HTTP://a.example/x" << false << insecure;
        QTest::newRow("https to ftp") << "https://a.example/x" << "ftp://a.example/x" << false << insecure;
        QTest::newRow("cookie set by hand, same origin") << "https://a.example/x" << "https://a.example/y" << true << refuse;
        QTest::newRow("cookie set by hand, to http") << "https://a.example/x" << "http://a.example/y" << true << refuse;
    }
    void redirectVerdicts()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, handSetCookie);
        QFETCH(int, verdict);
        UrlRequest request{QUrl(from)};
        if (handSetCookie)
            request.setHeader("cookie", "session=1");
        QCOMPARE(int(judgeRedirect(request, QUrl(to))), verdict);
    }

    void redirectCredentials_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("same origin") << "https://api.example/next" << false;
        QTest::newRow("same origin, explicit default port") << "https://API.example:443/next" << false;
        QTest::newRow("other host") << "https://cdn.example/next" << true;
        QTest::newRow("other port") << "https://api.example:8443/next" << true;
        QTest::newRow("other scheme") << "http://api.example/next" << true;
        QTest::newRow("subdomain") << "https://evil.api.example/next" << true;
    }
    void redirectCredentials()
    {
        QFETCH(QString, to);
        QFETCH(bool, dropped);
        UrlRequest next{QUrl(to)};
        for (const QByteArray name :
             {"Authorization", "Proxy-Authorization", "x-device-session", "Cookie", "X-Quillstone-Dev-Key", "Accept"})
            next.setHeader(name, "v");
        QCOMPARE(dropCredentialsForRedirect(next, QUrl("https://api.example/start")), dropped);
        for (const QByteArray name :
             {"Authorization", "proxy-authorization", "X-Device-Session", "Cookie", "X-Quillstone-Dev-Key"})
            QCOMPARE(next.hasHeader(name), !dropped);
        QCOMPARE(next.header("Accept"), QByteArray("v"));
    }

    // The same rule as applied by the transport to a real redirect.
    void proxyCredentialsStayOnTheirOrigin()
    {
        test::LoopbackHttpServer first, second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.redirect("/go", 302, second.url("/land").toString());
        second.route("GET", "/land", test::Reply{.body = "ok"});
        UrlSession session;
        UrlRequest request(first.url("/go"));
        request.setHeader("Proxy-Authorization", "Basic c2VjcmV0");
        std::optional<Result<UrlDataResult>> result;
        auto task = session.data(std::move(request), 100);
        auto done = task.then([&](Result<UrlDataResult> r) { result.emplace(std::move(r)); });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QVERIFY(result->ok());
        QCOMPARE(first.requests().value(0).header("Proxy-Authorization"), QByteArray("Basic c2VjcmV0"));
        QCOMPARE(second.requests().size(), 1);
        QVERIFY(!second.requests().value(0).hasHeader("Proxy-Authorization"));
    }

    void namesBecomeChildPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to the folder; empty: refused
        QTest::newRow("ordinary") << "Round 1.docx" << "Round 1.docx";
        QTest::newRow("traversal flattened") << "../../etc/passwd" << "....etcpasswd";
        QTest::newRow("absolute path flattened") << "/etc/passwd" << "etcpasswd";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("control characters only") << "\x01\x02" << "";
        QTest::newRow("name of a planted link") << "evil" << "";
    }
    void namesBecomeChildPaths()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        test::TestHome home;
        const QString folder = home.path() + "/store";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(home.path() + "/outside"));
        QVERIFY(QFile::link(home.path() + "/outside", folder + "/evil"));

        const Result<QString> path = childPath(folder, name);
        if (expected.isEmpty()) {
            QVERIFY(!path.ok());
            QCOMPARE(path.error().code, int(FileError::WriteInvalidFileName));
            return;
        }
        QVERIFY2(path.ok(), qPrintable(path.ok() ? QString() : path.error().description));
        QCOMPARE(*path, folder + '/' + expected);
    }

    void storedPathsAreCheckedBeforeUse_data()
    {
        QTest::addColumn<QString>("stored"); // "$F" = the folder, "$R" = the fixture root
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("relative") << "flows/a.json" << "$F/flows/a.json";
        QTest::newRow("absolute inside") << "$F/flows/a.json" << "$F/flows/a.json";
        QTest::newRow("redundant dots and slashes") << "./flows//a.json" << "$F/flows/a.json";
        QTest::newRow("dot dot out") << "../outside/secret" << "";
        QTest::newRow("dot dot back in") << "flows/../flows/a.json" << "";
        QTest::newRow("absolute outside") << "$R/outside/secret" << "";
        QTest::newRow("through a planted link") << "evil/secret" << "";
        QTest::newRow("the folder itself") << "." << "";
        QTest::newRow("empty") << "" << "";
    }
    void storedPathsAreCheckedBeforeUse()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        test::TestHome home;
        const QString root = home.path();
        const QString folder = root + "/store";
        QVERIFY(QDir().mkpath(folder + "/flows"));
        QVERIFY(QDir().mkpath(root + "/outside"));
        QVERIFY(QFile::link(root + "/outside", folder + "/evil"));
        stored.replace("$F", folder).replace("$R", root);
        expected.replace("$F", folder);

        const Result<QString> path = storedPathInside(folder, stored);
        if (expected.isEmpty()) {
            QVERIFY(!path.ok());
            return;
        }
        QVERIFY2(path.ok(), qPrintable(path.ok() ? QString() : path.error().description));
        QCOMPARE(*path, expected);
    }

    void accountFolders_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("ordinary") << "user-42" << "dXNlci00Mg";
        QTest::newRow("slash") << "a/b" << "YS9i";
        QTest::newRow("dots") << ".." << "Li4";
        QTest::newRow("url-safe alphabet") << "a?>" << "YT8-";
        QTest::newRow("non-ASCII") << "é" << "w6k";
        QTest::newRow("191 bytes fit") << QString(191, 'x') << QString::fromLatin1(QByteArray(191, 'x').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        QTest::newRow("192 bytes are too long") << QString(192, 'x') << "";
        QTest::newRow("empty") << "" << "";
    }
    void accountFolders()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const Result<QString> name = accountFolderName(id);
        if (expected.isEmpty()) {
            QVERIFY(!name.ok());
            return;
        }
        QVERIFY(name.ok());
        QCOMPARE(*name, expected);
        QVERIFY(name->size() <= kMaxFileNameBytes);
        QVERIFY(!name->contains('/') && !name->contains('.'));
    }

    void accountFoldersNeverCollide()
    {
        // Ids that a lossy rule (lower-casing, dropping or replacing odd
        // characters) would fold together.
        const QStringList ids{"Alice", "alice", "a/b", "a_b", "a?b", "a b", "a.b", "..", "...", "é", "e\u0301"};
        QSet<QString> names;
        for (const QString &id : ids)
            names.insert(*accountFolderName(id));
        QCOMPARE(names.size(), ids.size());
    }

    void outsideTextInRichText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("markup") << "<img src=file:///etc/passwd>" << "&lt;img src=file:///etc/passwd&gt;";
        QTest::newRow("link") << "<a href=\"x\">y</a>" << "&lt;a href=&quot;x&quot;&gt;y&lt;/a&gt;";
        QTest::newRow("entities stay text") << "&amp; 'q'" << "&amp;amp; &#39;q&#39;";
        QTest::newRow("line breaks") << "a\nb\r\nc\rd\u2028e" << "a<br>b<br>c<br>d<br>e";
        QTest::newRow("plain") << "Round 1 – Lakeside" << "Round 1 – Lakeside";
    }
    void outsideTextInRichText()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(plainTextAsHtml(text), html);
    }

    void resultFence()
    {
        ResultFence fence;
        const ResultFence::Ticket first = fence.reset("alice");
        QVERIFY(fence.isCurrent(first));
        QCOMPARE(fence.ticket(), first);

        // A reload in the same scope supersedes the work in flight.
        const ResultFence::Ticket reload = fence.advance();
        QVERIFY(!fence.isCurrent(first));
        QVERIFY(fence.isCurrent(reload));
        QCOMPARE(fence.scope(), QString("alice"));

        // Another account: alice's late results are dropped, even if she
        // signs in again afterwards.
        const ResultFence::Ticket bob = fence.reset("bob");
        QVERIFY(!fence.isCurrent(reload));
        QVERIFY(fence.isCurrent(bob));
        const ResultFence::Ticket aliceAgain = fence.reset("alice");
        QVERIFY(!fence.isCurrent(reload));
        QVERIFY(!fence.isCurrent(bob));
        QVERIFY(fence.isCurrent(aliceAgain));
        QVERIFY(!fence.isCurrent(ResultFence::Ticket{aliceAgain.generation, "bob"}));
    }

private:
    UrlCatcher m_catcher;
};

QTEST_GUILESS_MAIN(TestSafety)
#include "tst_safety.moc"
