#include "platform/HtmlCodec.h"
#include "platform/RtfCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <sys/inotify.h>
#include <unistd.h>

Q_DECLARE_METATYPE(qs::AttributedString)

using namespace qs;

namespace {

QByteArray tinyPng()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small blue image in `format`; Qt writes no GIF, so that one is a 1 x 1
// GIF made by hand.
QByteArray bytesOf(const char *format)
{
    if (QByteArray(format) == "GIF")
        return QByteArray::fromBase64("R0lGODlhAQABAIAAAAAA/////yH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==");
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage imageOf(const char *format)
{
    return QImage::fromData(bytesOf(format), format);
}

QUrl dataUrl(const QByteArray &header, const QByteArray &payload)
{
    return QUrl::fromEncoded("data:" + header + "," + payload);
}

QImage placeholderImage()
{
    return QImage::fromData(html::ResourceFreeTextDocument::refusedImagePlaceholder(), "PNG");
}

// What the document hands Qt's image handler for `url`.
QImage shownImage(QTextDocument &document, const QUrl &url)
{
    const QVariant resource = document.resource(QTextDocument::ImageResource, url);
    return resource.userType() == QMetaType::QImage ? resource.value<QImage>() : QImage();
}

// Reports whether anything opened one file since the watch began (inotify
// queues the event during the open call itself).
class OpenWatch {
public:
    explicit OpenWatch(const QString &path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_ok = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_ok; }
    bool opened() const
    {
        alignas(inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// Lays the HTML out and paints it, which is when Qt loads images.
QSizeF layOutAndPaint(const QString &page)
{
    html::ResourceFreeTextDocument document;
    document.setHtml(page);
    const QSizeF size = document.size();
    QImage canvas(400, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    return size;
}

} // namespace

class TestHtml : public QObject {
    Q_OBJECT

private slots:
    void exportThenImport_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        ParagraphStyle centred;
        centred.alignment = TextAlignment::Center;
        ParagraphStyle right;
        right.alignment = TextAlignment::Right;
        ParagraphStyle justified;
        justified.alignment = TextAlignment::Justified;
        QTest::newRow("family") << attr::FontFamily << QVariant(QStringLiteral("Times New Roman"));
        QTest::newRow("size") << attr::FontSize << QVariant(18.0);
        QTest::newRow("bold") << attr::Bold << QVariant(true);
        QTest::newRow("italic") << attr::Italic << QVariant(true);
        QTest::newRow("underline") << attr::Underline << QVariant(int(UnderlineStyle::Single));
        QTest::newRow("strikethrough") << attr::Strikethrough << QVariant(true);
        QTest::newRow("text colour") << attr::ForegroundColor << QVariant(QColor(12, 34, 56));
        QTest::newRow("highlight") << attr::BackgroundColor << QVariant(QColor(255, 237, 140));
        QTest::newRow("link") << attr::Link << QVariant(QUrl(QStringLiteral("https://example.org/?a=1&b=\"2\"")));
        QTest::newRow("centred") << attr::ParagraphStyle << QVariant::fromValue(centred);
        QTest::newRow("right") << attr::ParagraphStyle << QVariant::fromValue(right);
        QTest::newRow("justified") << attr::ParagraphStyle << QVariant::fromValue(justified);
    }

    void exportThenImport()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        AttributedString s(QStringLiteral("Tag <b>&amp; \"quoted\"\nsecond line"));
        const TextRange range = key == attr::ParagraphStyle ? TextRange{0, 30} : TextRange{4, 9};
        s.addAttribute(key, value, range);
        const QByteArray html = html::writeFragment(s);
        QCOMPARE(html::writeFragment(s), html);

        const auto back = html::read(html);
        QVERIFY(back.ok());
        QCOMPARE(back->string(), s.string());
        QCOMPARE(back->attribute(key, 5), value);
        if (key != attr::ParagraphStyle)
            QVERIFY(!back->attribute(key, 1).isValid());
    }

    void exportShapes()
    {
        AttributedString s(QStringLiteral("a\u000cb\uFFFC\u2028c"));
        s.addAttribute(attr::BackgroundColor, QColor(255, 237, 140), {0, 1});
        s.addAttribute(attr::Underline, int(UnderlineStyle::Double), {2, 1});
        const QString html = QString::fromUtf8(html::writeFragment(s));
        // Card copies find highlights by this exact declaration.
        QVERIFY(html.contains(QLatin1String("background-color:#FFED8C")));
        QVERIFY(html.contains(QLatin1String("page-break-before:always")));
        QVERIFY(html.contains(QLatin1String("text-decoration-style:double")));
        QVERIFY(html.contains(QLatin1String("<br>c")));
        QVERIFY(!html.contains(QChar(0xFFFC)));
        QVERIFY(html::writeFragment(AttributedString()).contains("<p style=\"margin:0\"><br></p>"));
    }

    void importLoadsNothingFromOutside()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString imagePath = dir.filePath(QStringLiteral("secret.png"));
        const QString cssPath = dir.filePath(QStringLiteral("bold.css"));
        {
            QFile image(imagePath);
            QVERIFY(image.open(QIODevice::WriteOnly));
            image.write(tinyPng());
            QFile css(cssPath);
            QVERIFY(css.open(QIODevice::WriteOnly));
            css.write("p { font-weight: bold; }");
        }
        const QUrl imageUrl = QUrl::fromLocalFile(imagePath);
        const QUrl cssUrl = QUrl::fromLocalFile(cssPath);
        const QString page = QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                                            "<body><p>text<img src=\"%2\"></p></body></html>")
                                 .arg(cssUrl.toString(), imageUrl.toString());

        // A plain QTextDocument reads both files; that is what is refused.
        QTextDocument plain;
        plain.setHtml(page);
        QVERIFY(plain.resource(QTextDocument::ImageResource, imageUrl).isValid());
        QVERIFY(AttributedString::fromTextDocument(plain).attribute(attr::Bold, 0).toBool());

        const auto text = html::read(page.toUtf8());
        QVERIFY(text.ok());
        QCOMPARE(text->string(), QStringLiteral("text\uFFFC"));
        QVERIFY(!text->attribute(attr::Bold, 0).isValid());
        const auto attachment = text->attribute(attr::Attachment, 4).value<TextAttachment>();
        QCOMPARE(attachment.identifier, imageUrl.toString());
        QVERIFY(attachment.contents.isEmpty());

        // A refused image is the stand-in, never nothing: Qt would open an
        // image without data by its name.
        const QByteArray placeholder = html::ResourceFreeTextDocument::refusedImagePlaceholder();
        QVERIFY(!QImage::fromData(placeholder).isNull());
        html::ResourceFreeTextDocument document(1024);
        for (const QUrl &url : {imageUrl, cssUrl, QUrl(QStringLiteral("http://127.0.0.1:9/x.png")),
                                QUrl(QStringLiteral("https://example.com/x.png")), QUrl(QStringLiteral("qrc:/x.png"))}) {
            QCOMPARE(shownImage(document, url), placeholderImage());
            QVERIFY(!document.resource(QTextDocument::StyleSheetResource, url).isValid());
        }
        // Small inline images stay, decoded; larger ones are refused.
        const QByteArray png = tinyPng();
        QCOMPARE(shownImage(document, dataUrl("image/png;base64", png.toBase64())), QImage::fromData(png));
        QCOMPARE(shownImage(document, dataUrl("image/png;base64", QByteArray(4096, 'x').toBase64())), placeholderImage());
        // The bound is on the image's own bytes, not on its base64 text.
        const QUrl exact = dataUrl("image/png;base64", png.toBase64());
        html::ResourceFreeTextDocument fits(png.size());
        QCOMPARE(shownImage(fits, exact), QImage::fromData(png));
        html::ResourceFreeTextDocument over(png.size() - 1);
        QCOMPARE(shownImage(over, exact), placeholderImage());
        const QUrl notImage(QStringLiteral("data:text/css,p{font-weight:bold}"));
        QVERIFY(!document.resource(QTextDocument::StyleSheetResource, notImage).isValid());
    }

    void shownDocumentReadsNoLocalImage_data()
    {
        QTest::addColumn<bool>("asFileUrl");
        QTest::newRow("bare path") << false;
        QTest::newRow("file URL") << true;
    }

    // Laying out and drawing is where Qt reads an image it was given no data
    // for; a local image of 300 x 200 would widen the layout to match.
    void shownDocumentReadsNoLocalImage()
    {
        QFETCH(bool, asFileUrl);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("private.png"));
        QImage local(300, 200, QImage::Format_RGB32);
        local.fill(Qt::red);
        QVERIFY(local.save(path, "PNG"));
        const QString src = asFileUrl ? QUrl::fromLocalFile(path).toString() : path;

        html::ResourceFreeTextDocument document;
        document.setHtml(QStringLiteral("<table background=\"%1\"><tr><td style=\"background-image:url(%1)\">"
                                        "x<img src=\"%1\"></td></tr></table>")
                             .arg(src));
        const QSizeF size = document.size();
        QImage canvas(400, 300, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        document.drawContents(&painter);
        painter.end();

        QVERIFY2(size.width() < 150 && size.height() < 100, qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QCOMPARE(shownImage(document, QUrl(src)), placeholderImage());
        QCOMPARE(canvas.pixelColor(100, 100), QColor(Qt::white));
    }

    // Only PNG, JPEG and GIF that decode as the type they claim are shown;
    // Qt is never handed bytes whose type it would guess.
    void inlineImageTypes_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("shownAs"); // empty: the stand-in
        QTest::newRow("png") << QByteArray("image/png;base64") << bytesOf("PNG").toBase64() << QByteArray("PNG");
        QTest::newRow("jpeg") << QByteArray("image/jpeg;base64") << bytesOf("JPEG").toBase64() << QByteArray("JPEG");
        QTest::newRow("gif") << QByteArray("IMAGE/GIF;base64") << bytesOf("GIF").toBase64() << QByteArray("GIF");
        QTest::newRow("png, percent-encoded") << QByteArray("image/png") << bytesOf("PNG").toPercentEncoding() << QByteArray("PNG");
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                               "<rect width='300' height='200' fill='red'/></svg>";
        QTest::newRow("svg") << QByteArray("image/svg+xml") << svg.toPercentEncoding() << QByteArray();
        QTest::newRow("svg claiming png") << QByteArray("image/png;base64") << svg.toBase64() << QByteArray();
        QTest::newRow("jpeg claiming png") << QByteArray("image/png;base64") << bytesOf("JPEG").toBase64() << QByteArray();
        QTest::newRow("bmp") << QByteArray("image/bmp;base64") << bytesOf("BMP").toBase64() << QByteArray();
        QTest::newRow("undecodable png") << QByteArray("image/png;base64") << QByteArray("eHh4") << QByteArray();
        QTest::newRow("truncated png") << QByteArray("image/png;base64") << bytesOf("PNG").first(30).toBase64() << QByteArray();
        QTest::newRow("not an image") << QByteArray("text/html") << QByteArray("%3Cb%3Ex") << QByteArray();
    }
    void inlineImageTypes()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, shownAs);
        html::ResourceFreeTextDocument document;
        const QImage shown = shownImage(document, dataUrl(header, payload));
        QCOMPARE(shown, shownAs.isEmpty() ? placeholderImage() : imageOf(shownAs.constData()));
    }

    // An SVG's own image links, followed by Qt's SVG reader, and an image
    // that does not decode, whose URL Qt would open as a relative path: the
    // file they name is never opened while the document is laid out and
    // painted (a FIFO there would hang the thread).
    void inlineImagesOpenNoLocalFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("svg linking a local image") << "svg";
        QTest::newRow("svg claiming png") << "svg as png";
        QTest::newRow("undecodable png") << "undecodable";
    }
    void inlineImagesOpenNoLocalFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage local(300, 200, QImage::Format_RGB32);
        local.fill(Qt::red);
        QString src;
        QString watched;
        if (kind == "undecodable") {
            // Qt opens "data:image/png;base64,eHh4" below the current folder.
            src = QStringLiteral("data:image/png;base64,eHh4");
            watched = dir.filePath(src);
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data:image")));
        } else {
            watched = dir.filePath(QStringLiteral("secret.png"));
            const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"
                                   " width='300' height='200'><image width='300' height='200' xlink:href='"
                                   + QFile::encodeName(watched) + "'/></svg>";
            src = kind == "svg" ? QStringLiteral("data:image/svg+xml,") + QString::fromLatin1(svg.toPercentEncoding())
                                : QStringLiteral("data:image/png;base64,") + QString::fromLatin1(svg.toBase64());
        }
        QVERIFY(local.save(watched, "PNG"));
        OpenWatch watch(watched);
        QVERIFY(watch.isValid());

        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QSizeF size = layOutAndPaint(QStringLiteral("x<img src=\"%1\">").arg(src));
        QVERIFY(QDir::setCurrent(previous));

        QVERIFY(!watch.opened());
        QVERIFY2(size.width() < 150 && size.height() < 100, qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }

    void scriptsAreIgnored()
    {
        const auto text = html::read("<p>a<script>document.write('x')</script>b<style>p{color:red}</style></p>"
                                     "<p onclick=\"alert(1)\">c</p>");
        QVERIFY(text.ok());
        QCOMPARE(text->string(), QStringLiteral("ab\nc"));
    }

    void limits()
    {
        html::ImportLimits small;
        small.maxBytes = 16;
        const auto large = html::read(QByteArray("<p>") + QByteArray(20, 'x') + "</p>", small);
        QVERIFY(!large.ok());
        QCOMPARE(large.error().code, int(rtf::TooLarge));

        html::ImportLimits shortText;
        shortText.maxTextLength = 3;
        QCOMPARE(html::read("<p>abcd</p>", shortText).error().code, int(rtf::TooLong));
        QVERIFY(html::read("<p>abc</p>", shortText).ok());

        // Deep nesting is refused before Qt's importer sees it; void elements,
        // self-closing paragraphs and stray end tags are measured as a
        // forgiving parser builds them.
        QCOMPARE(html::read(QByteArray("<div>").repeated(10000) + "x").error().code, int(rtf::TooDeep));
        QCOMPARE(html::read(QByteArray("<b></p>").repeated(300) + "x").error().code, int(rtf::TooDeep));
        QVERIFY(html::read(QByteArray("<div>").repeated(200) + "x").ok());
        QVERIFY(html::read(QByteArray("<p>a<br><img src=x>").repeated(1000)).ok());
        // Qt parses the content of these elements as markup, so it nests too.
        for (const QByteArray tag : {"script", "style", "textarea", "title"}) {
            const QByteArray hidden = QByteArray("<i>a</i>").repeated(1000) + "<" + tag + ">" + QByteArray("<b>").repeated(300);
            QCOMPARE(html::read(hidden + "</" + tag + ">").error().code, int(rtf::TooDeep));
            QVERIFY(html::read(QByteArray("<i>a</i>").repeated(1000) + "<" + tag + ">" + QByteArray("<b>").repeated(200) + "</" + tag + ">").ok());
        }

        // Work that grows faster than the input is refused before Qt does it:
        // long lists, many images in one paragraph, style sheets times elements.
        const auto complex = [](const QByteArray &page) {
            const auto text = html::read(page);
            return text.ok() ? 0 : text.error().code;
        };
        QCOMPARE(complex("<ul>" + QByteArray("<li>a").repeated(4000) + "</ul>"), int(rtf::TooComplex));
        QCOMPARE(complex("<ol>" + QByteArray("<li>a").repeated(1000) + "</ol>"), 0);
        QCOMPARE(complex(QByteArray("<ul>" + QByteArray("<li>a").repeated(100) + "</ul>").repeated(40)), 0);
        QCOMPARE(complex("<p>" + QByteArray("<img>").repeated(3000)), int(rtf::TooComplex));
        QCOMPARE(complex(QByteArray("<p><img>").repeated(3000)), 0);
        QCOMPARE(complex(QByteArray("<style>b{}</style>").repeated(400) + QByteArray("<b>a</b>").repeated(10000)), int(rtf::TooComplex));
        QCOMPARE(complex(QByteArray("<style>b{}</style>").repeated(3) + QByteArray("<b>a</b>").repeated(10000)), 0);

        // Qt makes every cell of a table, rows × the widest row's span, so
        // a few bytes of colspan would build millions of cells.
        const QByteArray wideRow = "<tr><td colspan=\"5000\">x";
        QCOMPARE(complex("<table>" + wideRow.repeated(100) + "</table>"), int(rtf::TooComplex));
        QCOMPARE(complex("<table>" + wideRow.repeated(40) + "</table>"), 0);
        QCOMPARE(complex("<table>" + QByteArray("<tr>" + QByteArray("<td>x").repeated(200)).repeated(200) + "</table>"), 0);
        QCOMPARE(complex("<table>" + QByteArray("<tr>" + QByteArray("<td>").repeated(650)).repeated(650) + "</table>"), int(rtf::TooComplex));
        // One wide row makes every row that wide.
        QCOMPARE(complex("<table><tr><TD COLSPAN=5000>x" + QByteArray("<tr><td>x").repeated(100) + "</table>"), int(rtf::TooComplex));
        // Columns still covered by a cell above count in the rows below it.
        QCOMPARE(complex("<table>" + QByteArray("<tr><td rowspan=400 colspan=30>x").repeated(400) + "</table>"), int(rtf::TooComplex));
        QCOMPARE(complex("<table>" + QByteArray("<tr><td rowspan=2 colspan=30>x").repeated(400) + "</table>"), 0);
        // Spans beyond any real table are refused however large the budget,
        // and numbers past the integer range do not wrap.
        html::ImportLimits roomy;
        roomy.maxImportWork = std::numeric_limits<qint64>::max() / 2;
        QCOMPARE(html::read("<table><tr><td colspan=2147483647>a<td colspan=2147483647>b</table>", roomy).error().code,
                 int(rtf::TooComplex));
        QCOMPARE(html::read("<table><tr><td colspan=99999999999999999999999>a</table>", roomy).error().code, int(rtf::TooComplex));
        // Each nested table is its own; cells outside a table make one too.
        QCOMPARE(complex("<table><tr>" + QByteArray("<td><table>" + QByteArray("<tr><td>x").repeated(100) + "</table>").repeated(100) + "</table>"), 0);
        QCOMPARE(complex(QByteArray("<td colspan=5000>x").repeated(100)), int(rtf::TooComplex));
        QCOMPARE(complex(QByteArray("<p><tr><td colspan=5000>x</p>").repeated(100)), int(rtf::TooComplex));
        QCOMPARE(complex(QByteArray("<p><td colspan=100>x</p>").repeated(100)), 0);

        html::ImportLimits fewRuns;
        fewRuns.maxRuns = 2;
        QCOMPARE(html::read("<p>a<b>b</b>c<b>d</b></p>", fewRuns).error().code, int(rtf::TooManyRuns));
    }
};

QTEST_MAIN(TestHtml)
#include "tst_html.moc"
