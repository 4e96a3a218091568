// Tolerant reading of backend date texts, the reply date coding built on it,
// and the choice of backend origin.

#include "core/Constants.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QTest>

using namespace qs;

class TestConstants : public QObject {
    Q_OBJECT

private slots:
    void backendDateTexts_data();
    void backendDateTexts();
    void replyDateCoding_data();
    void replyDateCoding();
    void backendOrigin_data();
    void backendOrigin();
};

void TestConstants::backendDateTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedUtc"); // empty: no date
    QTest::newRow("empty") << "" << "";
    QTest::newRow("date without time") << "2025-03-12" << "";
    QTest::newRow("millis and Z") << "2025-03-12T10:00:00.250Z" << "2025-03-12T10:00:00.250Z";
    QTest::newRow("one fraction digit") << "2025-03-12T10:00:00.5Z" << "2025-03-12T10:00:00.500Z";
    QTest::newRow("nine fraction digits, cut to millis") << "2025-03-12T10:00:00.123456789+01:00"
                                                         << "2025-03-12T09:00:00.123Z";
    QTest::newRow("offset +05:30, no fraction") << "2025-03-12T15:30:00+05:30" << "2025-03-12T10:00:00.000Z";
    QTest::newRow("negative offset across midnight") << "2025-03-11T22:00:00-03:00" << "2025-03-12T01:00:00.000Z";
    QTest::newRow("six digits, no zone: UTC") << "2025-03-12T10:00:00.123456" << "2025-03-12T10:00:00.123Z";
    QTest::newRow("no fraction, no zone: UTC") << "2025-03-12T10:00:00" << "2025-03-12T10:00:00.000Z";
    QTest::newRow("leading blank, not trimmed") << " 2025-03-12T10:00:00Z" << "";
    QTest::newRow("trailing newline, not trimmed") << "2025-03-12T10:00:00Z\n" << "";
    QTest::newRow("slashes") << "12/03/2025" << "";
    QTest::newRow("space for T") << "2025-03-12 10:00:00Z" << "";
    QTest::newRow("dot without digits") << "2025-03-12T10:00:00.Z" << "";
    QTest::newRow("offset without colon") << "2025-03-12T10:00:00+0530" << "";
    QTest::newRow("offset out of range") << "2025-03-12T10:00:00+24:00" << "";
    QTest::newRow("no such day") << "2025-02-30T10:00:00Z" << "";
    QTest::newRow("hour 24") << "2025-03-12T24:00:00" << "";
}

void TestConstants::backendDateTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expectedUtc);
    const std::optional<QDateTime> date = FlowDateParsing::parse(text);
    QCOMPARE(date.has_value(), !expectedUtc.isEmpty());
    if (date)
        QCOMPARE(date->toUTC().toString(Qt::ISODateWithMs), expectedUtc);
}

void TestConstants::replyDateCoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("code"); // 0: decodes
    QTest::addColumn<QString>("description");
    QTest::newRow("zone-less text decodes") << QByteArray(R"("2025-03-12T10:00:00.123456")") << 0 << "";
    QTest::newRow("unrecognized text") << QByteArray(R"("12/03/2025")") << decoding::kCorruptedCode
                                       << "Unrecognized date format: 12/03/2025";
    QTest::newRow("a number is a type error") << QByteArray("1741773600") << decoding::kCorruptedCode << "";
}

void TestConstants::replyDateCoding()
{
    QFETCH(QByteArray, json);
    QFETCH(int, code);
    QFETCH(QString, description);
    const boost::json::value value = boost::json::parse(json.toStdString());
    const Result<QDateTime> date = decoding::catching<QDateTime>(
        [&] { return decoding::readDate(value, QStringLiteral("lastModified"), flowFlexibleISO()); });
    QCOMPARE(bool(date), code == 0);
    if (date) {
        QCOMPARE(*date, QDateTime(QDate(2025, 3, 12), QTime(10, 0, 0, 123), Qt::UTC));
        return;
    }
    QCOMPARE(date.error().code, code);
    if (!description.isEmpty())
        QCOMPARE(date.error().description, description);
    else
        QVERIFY(!date.error().description.startsWith(QStringLiteral("Unrecognized date format")));
}

namespace {

QStringList g_warnings;

void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
}

} // namespace

void TestConstants::backendOrigin_data()
{
    QTest::addColumn<QString>("environment"); // "-": not set
    QTest::addColumn<QString>("setting");     // "-": not set
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("warning"); // what the one warning names; empty: none
    const QString production = APIConfig::kProductionBaseURL;
    QTest::newRow("nothing set") << "-" << "-" << production << "";
    QTest::newRow("empty variable counts as unset") << "  " << "-" << production << "";
    QTest::newRow("https, path dropped") << "https://staging.example.org:8443/api/v1?x=1" << "-"
                                         << "https://staging.example.org:8443" << "";
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:5000" << "-" << "http://127.0.0.1:5000" << "";
    QTest::newRow("http to 127.8.9.10") << "http://127.8.9.10" << "-" << "http://127.8.9.10" << "";
    QTest::newRow("http to localhost") << "http://LocalHost:8080/" << "-" << "http://localhost:8080" << "";
    QTest::newRow("http to ::1") << "http://[::1]:9000" << "-" << "http://[::1]:9000" << "";
    QTest::newRow("http to another host") << "http://staging.example.org" << "-" << production
                                          << "QUILLSTONE_BACKEND_URL \"http://staging.example.org\" is not used "
                                             "(plain http is allowed only for this machine); the backend is "
                                                + production;
    QTest::newRow("http to 128.0.0.1") << "http://128.0.0.1" << "-" << production << "plain http";
    QTest::newRow("no scheme") << "staging.example.org" << "-" << production
                               << "\"staging.example.org\" is not used (it has no scheme or host)";
    QTest::newRow("host:port reads as a scheme") << "localhost:8080" << "-" << production << "no scheme or host";
    QTest::newRow("no host") << "https://" << "-" << production << "no scheme or host";
    QTest::newRow("other scheme") << "ftp://example.org" << "-" << production << "only https";
    QTest::newRow("user info is refused and not shown") << "https://me:secret@example.org" << "-" << production
                                                         << "\"https://example.org\" is not used";
    QTest::newRow("variable wins over setting") << "https://a.example.org" << "https://b.example.org"
                                                << "https://a.example.org" << "";
    QTest::newRow("setting when the variable is unset") << "-" << "https://b.example.org"
                                                        << "https://b.example.org" << "";
    QTest::newRow("refused variable falls back to the setting")
        << "example.org" << "https://b.example.org" << "https://b.example.org"
        << "\"example.org\" is not used (it has no scheme or host); the backend is https://b.example.org";
    QTest::newRow("refused setting") << "-" << "http://b.example.org" << production
                                     << "The setting quillstone.backendBaseURL \"http://b.example.org\" is not used";
}

void TestConstants::backendOrigin()
{
    QFETCH(QString, environment);
    QFETCH(QString, setting);
    QFETCH(QString, origin);
    QFETCH(QString, warning);

    test::TestHome home;
    const QByteArray variable = APIConfig::kBaseURLEnvironmentVariable.toLatin1();
    const bool wasSet = qEnvironmentVariableIsSet(variable.constData());
    const QByteArray saved = qgetenv(variable.constData());
    if (environment == QLatin1String("-"))
        qunsetenv(variable.constData());
    else
        qputenv(variable.constData(), environment.toUtf8());
    if (setting != QLatin1String("-"))
        UserDefaults::standard().set(APIConfig::kBaseURLDefaultsKey, setting);

    g_warnings.clear();
    APIConfig::resetForTesting();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    const QString chosen = APIConfig::baseURL();
    const QString again = APIConfig::baseURL(); // resolved once: no second warning
    qInstallMessageHandler(previous);
    if (wasSet)
        qputenv(variable.constData(), saved);
    else
        qunsetenv(variable.constData());
    APIConfig::resetForTesting();

    QCOMPARE(chosen, origin);
    QCOMPARE(again, origin);
    if (warning.isEmpty()) {
        QCOMPARE(g_warnings, QStringList());
    } else {
        QCOMPARE(g_warnings.size(), 1);
        QVERIFY2(g_warnings.first().contains(warning), qPrintable(g_warnings.first()));
        QVERIFY(!g_warnings.first().contains(QLatin1String("secret")));
    }
}

QTEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"
