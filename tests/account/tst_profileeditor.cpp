// The profile editor's state: the photo choice and the save, which uploads a
// chosen photo before it updates the profile, against a real HTTP server.

#include "account/ProfileEditorState.h"
#include "account/views/ProfileEditorView.h"
#include "core/AuthManager.h"
#include "core/AuthTestFixture.h"
#include "core/BackendTestFixture.h"
#include "core/CoalescedRemoteImage.h"
#include "core/RemoteImageSource.h"
#include "messages/MessagesMediaCache.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace qs;
using namespace qs::test;

class ProfileEditor : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;

private slots:
    void init() { startClientOnLoopback(m_home, m_server); }

    void cleanup() { tearDownClient(m_server, m_home); }

    void saveWithoutSessionIsRefused()
    {
        AuthManager manager;
        ProfileEditorState editor(manager);
        QCOMPARE(editor.liveName(), QStringLiteral("Your name"));
        QCOMPARE(editor.initial(), QStringLiteral("?"));
        editor.displayName = QStringLiteral("ada");
        QCOMPARE(editor.initial(), QStringLiteral("A"));
        editor.save();
        QCOMPARE(editor.saveError.value_or(QString()),
                 QStringLiteral("No valid session for profile sync. Sign out and sign in again."));
        QVERIFY(!editor.isSaving);
        QCOMPARE(m_server->requestCount(), 0);
    }

    // A failed upload keeps the photo pending and never touches the profile;
    // a good one sends the returned address with the trimmed name.
    void photoIsUploadedBeforeTheProfile()
    {
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        m_server->route("POST", QStringLiteral("/profile_photo"),
                        jsonReply("{\"error\":\"Storage is full.\"}", 500));
        m_server->route("POST", QStringLiteral("/update_profile"), jsonReply("{\"status\":true}"));
        AuthManager manager;
        ProfileEditorState editor(manager);
        editor.displayName = QStringLiteral("  Ada \n");
        editor.pendingJPEG = QByteArray("\xFF\xD8 jpeg", 7);
        editor.save();
        QVERIFY(editor.isSaving);
        QVERIFY(waitUntil([&] { return !editor.isSaving; }));
        QCOMPARE(editor.saveError.value_or(QString()), QStringLiteral("Storage is full."));
        QVERIFY(editor.pendingJPEG);
        QCOMPARE(m_server->requestCount(QStringLiteral("/update_profile")), 0);

        m_server->route("POST", QStringLiteral("/profile_photo"),
                        jsonReply("{\"photoUrl\":\"https://cdn.example.org/a.jpg\"}"));
        bool dismissed = false;
        connect(&editor, &ProfileEditorState::dismissRequested, this, [&] { dismissed = true; });
        editor.save();
        QVERIFY(waitUntil([&] { return dismissed; }));
        const QJsonObject sent =
            QJsonDocument::fromJson(m_server->requests().last().body).object();
        QCOMPARE(sent.value(QStringLiteral("displayName")).toString(), QStringLiteral("Ada"));
        QVERIFY(sent.value(QStringLiteral("photoUrl")).toString().startsWith(QStringLiteral("https://cdn.example.org/a.jpg?v=")));
    }

    void removeAndRefusal()
    {
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        m_server->route("POST", QStringLiteral("/update_profile"),
                        jsonReply("{\"status\":false,\"error\":\"nope\",\"message\":\"Name taken.\"}", 400));
        AuthManager manager;
        ProfileEditorState editor(manager);
        editor.requestRemove();
        editor.displayName = QStringLiteral("   ");
        editor.save();
        QVERIFY(waitUntil([&] { return !editor.isSaving; }));
        QVERIFY(editor.saveError.has_value());
        const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().last().body).object();
        QVERIFY(sent.contains(QStringLiteral("photoUrl")) && sent.value(QStringLiteral("photoUrl")).isNull());
        QVERIFY(!sent.contains(QStringLiteral("displayName")));
    }

    void pickingSomethingElseShowsTheReason()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        AuthManager manager;
        ProfileEditorState editor(manager);
        editor.pickFile(file.fileName());
        QVERIFY(editor.isPreparingPhoto);
        QVERIFY(waitUntil([&] { return !editor.isPreparingPhoto; }));
        QCOMPARE(editor.saveError.value_or(QString()), QStringLiteral("Could not read the selected image."));
        QVERIFY(!editor.pendingJPEG);
    }

    void avatarLetter()
    {
        QCOMPARE(ProfileAvatar(std::nullopt, std::nullopt, 32).letter(), QStringLiteral("U"));
        QCOMPARE(ProfileAvatar(QStringLiteral("émile"), std::nullopt, 32).letter(), QStringLiteral("É"));
    }

    // A stored photo address is loaded through the shared picture cache; a
    // photo that cannot be loaded leaves the initial.
    void avatarShowsTheStoredPhoto()
    {
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        m_server->route("GET", QStringLiteral("/me.jpg"), Reply{.body = jpeg});
        MessagesMediaCache cache;
        RemoteImageSource::install([&cache](QUrl url) { return cache.avatar(url); },
                                   [&cache](const QString &key) { return cache.cached(key); });

        ProfileAvatar none(QStringLiteral("Ada"), QString(), 32);
        QVERIFY(!none.remoteImage());
        ProfileAvatar shown(QStringLiteral("Ada"), m_server->url(QStringLiteral("/me.jpg")).toString(), 32);
        QVERIFY(shown.remoteImage());
        QTRY_COMPARE(shown.remoteImage()->phase(), CoalescedRemoteImage::Phase::success);
        ProfileAvatar missing(QStringLiteral("Ada"), m_server->url(QStringLiteral("/no.jpg")).toString(), 32);
        QTRY_COMPARE(missing.remoteImage()->phase(), CoalescedRemoteImage::Phase::failure);

        AuthManager manager;
        ProfileEditorView editor(manager, {});
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // No session: photo changes are off and the note says why.
        QVERIFY(!editor.findChild<QAbstractButton *>(QStringLiteral("ProfileEditorView.camera"))->isEnabled());
        QVERIFY(!editor.findChild<QAbstractButton *>(QStringLiteral("ProfileEditorView.save"))->isEnabled());
        if (const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR"); !dir.isEmpty())
            editor.grab().save(QDir(dir).filePath(QStringLiteral("profile-editor.png")));
        RemoteImageSource::install({}, {});
    }
};

QTEST_MAIN(ProfileEditor)
#include "tst_profileeditor.moc"
