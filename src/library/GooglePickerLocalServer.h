#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace qs {

struct GooglePickedDoc {
    QString id;
    QString name; // "Untitled document" when the page sent none
    std::optional<QString> url;
    std::optional<QString> mimeType;
};

// A one-shot loopback page for the Google Picker: serves the page at
// "/pick/<nonce>" and takes one result at "/result/<nonce>" on 127.0.0.1
// only, and only from requests whose Host names that address and port (a
// page on another site cannot reach it through a rebound name). The first
// result is delivered once and the server stops; stop() ends it early, after
// which nothing is delivered. Lives on the thread that created it.
class GooglePickerLocalServer : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool cancelled = false;
        QList<GooglePickedDoc> picked; // never empty when not cancelled
    };
    using OutcomeHandler = std::function<void(const Outcome &)>;

    static constexpr qint64 kMaxRequestBytes = 262'144;

    explicit GooglePickerLocalServer(QObject *parent = nullptr);
    ~GooglePickerLocalServer() override;

    QString nonce() const { return m_nonce; }
    QString resultPath() const { return QStringLiteral("/result/") + m_nonce; }
    // Listens on a free port of 127.0.0.1 and returns the page address, or
    // the listener's error text.
    std::optional<QUrl> start(const QString &pageHTML, OutcomeHandler onOutcome, QString *error = nullptr);
    void stop();
    bool isListening() const;

    // The reply body's outcome: {"action":"picked","docs":[{"id","name",...}]}
    // or {"action":"cancel"}; none when it is neither.
    static std::optional<Outcome> parseResult(QByteArrayView body);

private:
    void accept();
    void serve(QTcpSocket *socket);
    void deliver(const Outcome &outcome);

    QString m_nonce;
    QString m_page;
    OutcomeHandler m_onOutcome;
    QTcpServer *m_server = nullptr;
    bool m_delivered = false;
};

// The Picker page: loads the Google Picker with the token, key (left out
// when empty), app id and account, and posts the choice to `resultPath`.
namespace GooglePickerPage {
QString html(const QString &token, const QString &key, const std::optional<QString> &appID,
             const std::optional<QString> &email, const QString &resultPath, bool foldersOnly);
}

} // namespace qs
