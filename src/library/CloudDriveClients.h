#pragma once

#include "platform/AttributedString.h"
#include "platform/Error.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// The Google Docs and Drive calls that create a document. The addresses are
// settable so the client can be pointed at another server.
class GoogleDocsAPI {
public:
    struct Endpoints {
        QUrl docs = QUrl(QStringLiteral("https://docs.googleapis.com"));
        QUrl drive = QUrl(QStringLiteral("https://www.googleapis.com"));
    };
    struct CreatedDocument {
        QString documentID;
        QString editURL;
        QString revisionID;
    };
    static inline const QString ErrorDomain = QStringLiteral("GoogleDocsAPIError");
    enum ErrorCode { Http = 1, NotSignedIn = 2, MalformedResponse = 4 };

    GoogleDocsAPI();
    explicit GoogleDocsAPI(Endpoints endpoints) : m_endpoints(std::move(endpoints)) {}
    static GoogleDocsAPI &shared();
    void setEndpoints(Endpoints endpoints) { m_endpoints = std::move(endpoints); }

    // Creates the document, writes the text with its character formatting
    // (bold, italic, underline, strikethrough, size, highlight) into it when
    // there is any, and moves it into the folder when a non-empty folder id
    // is given.
    QCoro::Task<Result<CreatedDocument>> createDocument(QString accessToken, QString title,
                                                        std::optional<QString> folderID, AttributedString content);
    // The batchUpdate body that writes the content: one insertion, then one
    // style request per formatted run (at most kMaxStyleRequests; the text
    // goes in whole even when its formatting is cut there).
    static QByteArray contentRequests(const AttributedString &content);
    static constexpr int kMaxStyleRequests = 20'000;

    static Error httpError(int status, const QByteArray &body);
    static Error notSignedIn();
    static Error malformedResponse();

private:
    Endpoints m_endpoints;
};

struct GraphDrive {
    QString id;
    QString name;
};

struct GraphDriveItem {
    QString driveId;
    QString itemId;
    QString name;
    bool isFolder = false;
    std::optional<QString> webUrl;
    QString id() const { return driveId + QLatin1Char('|') + itemId; }
};

// The Microsoft Graph drive calls of the OneDrive folder picker and of a new
// Word document.
class OneDriveAPI {
public:
    static inline const QString ErrorDomain = QStringLiteral("OneDriveAPIError");
    enum ErrorCode { Http = 1, NotSignedIn = 2, MalformedResponse = 4, PayloadTooLarge = 5 };
    static constexpr qint64 kMaxUploadBytes = 33'554'432;

    explicit OneDriveAPI(QUrl graphBase = QUrl(QStringLiteral("https://graph.microsoft.com/v1.0")))
        : m_base(std::move(graphBase))
    {
    }
    static OneDriveAPI &shared();
    void setGraphBase(QUrl base) { m_base = std::move(base); }

    QCoro::Task<Result<GraphDrive>> myDrive(QString accessToken);
    // Folders and files directly inside an item ("root" for the drive's root).
    QCoro::Task<Result<QList<GraphDriveItem>>> children(QString accessToken, QString driveID, QString itemID);
    // Uploads a new Word file; into the drive's root when the parent is
    // empty or "root". The name is sent as one path segment.
    QCoro::Task<Result<GraphDriveItem>> createWordDocument(QString accessToken, QString driveID,
                                                           std::optional<QString> parentItemID, QString fileName,
                                                           QByteArray data);

    static Error httpError(int status, const QByteArray &body);
    static Error notSignedIn();
    static Error malformedResponse();
    static Error payloadTooLarge();

private:
    QUrl m_base;
};

} // namespace qs
