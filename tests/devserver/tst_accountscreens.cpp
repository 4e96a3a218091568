// The account screens' state classes against the development backend:
// sign-up → code from the log → profile setup → signed in, then sign-in,
// the password reset and the device check through the same classes.

#include "DevServerSession.h"

#include "account/LoginState.h"
#include "account/ProfilePhotoUploader.h"
#include "account/RegistrationStates.h"
#include "account/SignInStates.h"
#include "core/AuthManager.h"
#include "core/AuthTestFixture.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QFile>
#include <QImage>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

// The newest 8-character device-check code logged for `email`.
QString securityCode(DevServerProcess &server, const QString &email)
{
    const QRegularExpression line(QStringLiteral("verification code for %1 \\(security\\): ([A-Z0-9]{8})")
                                      .arg(QRegularExpression::escape(email)));
    QString found;
    waitUntil([&] {
        QRegularExpressionMatchIterator it = line.globalMatch(server.output());
        while (it.hasNext())
            found = it.next().captured(1);
        return !found.isEmpty();
    });
    return found;
}

QString resetCode(DevServerProcess &server, const QString &email)
{
    return server.code(email, QStringLiteral("reset"));
}

} // namespace

class DevServerAccountScreens : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DevServerProcess m_server;

    // Sign-up through the screens' states; the new account's session token
    // is handed to `manager` by profile setup.
    bool registerThroughScreens(AuthManager &manager, const QString &email, const QString &name)
    {
        SignupState signup;
        signup.setEmail(email);
        signup.setPassword(kPassword);
        signup.setConfirmPassword(kPassword);
        signup.setTermsAccepted(true);
        signup.performSignup();
        if (!waitUntil([&] { return !signup.isLoading; }, 20000) || !signup.awaitingCode) {
            qWarning() << "sign-up refused:" << signup.errorMessage.value_or(QString());
            return false;
        }
        RegisterVerifyState code(signup.challengeEmail, signup.challengePassword, *signup.registrationChallenge,
                                 signup.keepSignedIn);
        code.setCode(m_server.code(email, QStringLiteral("registration")));
        code.verify();
        if (!waitUntil([&] { return code.verifiedToken.has_value() || !code.isLoading; }, 20000)
            || !code.verifiedToken) {
            qWarning() << "code refused:" << code.message.value_or(QString());
            return false;
        }
        ProfileSetupState setup(manager, *code.verifiedToken);
        setup.displayName = QStringLiteral("  ") + name + QStringLiteral("\n");
        setup.selectedAccentID = QStringLiteral("teal");
        setup.finishSetup();
        if (!waitUntil([&] { return setup.completed || setup.errorMessage.has_value(); }, 30000) || !setup.completed) {
            qWarning() << "profile setup failed:" << setup.errorMessage.value_or(QString());
            return false;
        }
        return manager.authState().isAuthenticated();
    }

private slots:
    void init() { startDevServerSession(m_home, m_server); }
    void cleanup() { stopDevServerSession(m_home, m_server); }

    // A newcomer registers with the e-mailed code, sets up the profile and is
    // signed in; after signing out, the sign-in screen signs them in again.
    void registerVerifySetUpAndSignIn()
    {
        const QString email = QStringLiteral("newcomer@example.org");
        AuthManager manager;
        QVERIFY(registerThroughScreens(manager, email, QStringLiteral("Ada Lovelace")));
        QVERIFY(waitUntil([&] { return manager.userProfile().has_value(); }, 20000));
        QVERIFY(waitUntil([&] {
            return manager.userProfile()->displayName == std::optional<QString>(QStringLiteral("Ada Lovelace"));
        }, 20000));
        QCOMPARE(manager.userProfile()->email, std::optional<QString>(email));

        manager.signOut();
        QVERIFY(waitUntil([&] { return !manager.authState().isAuthenticated(); }, 20000));

        LoginState login(manager);
        login.email = email;
        login.password = QStringLiteral("wrong password");
        login.performLogin();
        QVERIFY(waitUntil([&] { return !login.isLoading; }, 20000));
        QCOMPARE(login.errorMessage.value_or(QString()),
                 QStringLiteral("Login failed: Incorrect e-mail address or password."));

        login.password = kPassword;
        login.performLogin();
        QVERIFY(waitUntil([&] { return !login.isLoading; }, 20000));
        QVERIFY2(!login.errorMessage, qPrintable(login.errorMessage.value_or(QString())));
        QVERIFY(manager.authState().isAuthenticated());
    }

    // A forgotten password is reset with the e-mailed code; the old one stops
    // working and the new one signs in.
    void passwordResetThenSignIn()
    {
        const QString email = QStringLiteral("forgetful@example.org");
        AuthManager manager;
        QVERIFY(registerThroughScreens(manager, email, QStringLiteral("Forgetful")));
        manager.signOut();
        QVERIFY(waitUntil([&] { return !manager.authState().isAuthenticated(); }, 20000));

        ForgotPasswordState reset(email);
        reset.submit();
        QVERIFY(waitUntil([&] { return !reset.isLoading; }, 20000));
        QCOMPARE(reset.step, ForgotPasswordState::Step::EnterCode);
        reset.setCode(QStringLiteral("000000"));
        reset.newPassword = QStringLiteral("a brand new password");
        reset.submit();
        QVERIFY(waitUntil([&] { return !reset.isLoading; }, 20000));
        QVERIFY(reset.isError);
        QCOMPARE(reset.message.value_or(QString()),
                 QStringLiteral("That code is not right. Check the latest code and try again."));
        reset.setCode(resetCode(m_server, email));
        reset.submit();
        QVERIFY(waitUntil([&] { return !reset.isLoading; }, 20000));
        QVERIFY2(!reset.isError, qPrintable(reset.message.value_or(QString())));

        LoginState login(manager);
        login.email = email;
        login.password = kPassword;
        login.performLogin();
        QVERIFY(waitUntil([&] { return !login.isLoading; }, 20000));
        QVERIFY(login.errorMessage.has_value());
        login.password = QStringLiteral("a brand new password");
        login.performLogin();
        QVERIFY(waitUntil([&] { return !login.isLoading; }, 20000));
        QVERIFY(manager.authState().isAuthenticated());
    }

    // A picked image is prepared and uploaded as the profile photo; what is
    // not a JPEG is refused with the server's sentence.
    void profilePhotoUpload()
    {
        const QString email = QStringLiteral("photogenic@example.org");
        AuthManager manager;
        QVERIFY(registerThroughScreens(manager, email, QStringLiteral("Photogenic")));

        QImage picture(2048, 1536, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        const QString picked = m_home->path() + QStringLiteral("/picked.png");
        QVERIFY(picture.save(picked, "PNG"));
        const std::optional<Result<QByteArray>> jpeg = runTask(ProfilePhotoUploader::jpegData(picked));
        QVERIFY(jpeg && *jpeg);

        const auto upload = [](const QByteArray &bytes) {
            std::optional<Result<QString>> out;
            ProfilePhotoUploader::uploadProfileJPEG(bytes, [&](Result<QString> result) { out = std::move(result); });
            waitUntil([&] { return out.has_value(); }, 20000);
            return out.value_or(Result<QString>());
        };
        const Result<QString> url = upload(**jpeg);
        QVERIFY2(url, qPrintable(url ? QString() : url.error().description));
        QVERIFY(url->startsWith(QStringLiteral("https://")));
        const QString uid = VeruRazaraz::shared().getUserIdFromKeychain().value_or(QString());
        QFile stored(m_home->path() + QStringLiteral("/devserver/photos/") + uid + QStringLiteral(".jpg"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), **jpeg);

        const Result<QString> refused = upload(QByteArray("GIF89a not a jpeg"));
        QVERIFY(!refused);
        QCOMPARE(refused.error().description, QStringLiteral("The photo must be a JPEG image."));
    }

    // The device check: a resent 8-character code finishes the sign-in.
    void securityVerificationSignsIn()
    {
        const QString email = QStringLiteral("shared@example.org");
        AuthManager manager;
        QVERIFY(registerThroughScreens(manager, email, QStringLiteral("Shared")));
        manager.signOut();
        QVERIFY(waitUntil([&] { return !manager.authState().isAuthenticated(); }, 20000));

        SecurityVerifyState sheet(manager, email, kPassword, true);
        sheet.resend();
        QVERIFY(waitUntil([&] { return !sheet.isWorking; }, 20000));
        QVERIFY2(sheet.statusMessage, qPrintable(sheet.errorMessage.value_or(QString())));
        bool done = false;
        connect(&sheet, &SecurityVerifyState::done, this, [&] { done = true; });
        sheet.setCode(securityCode(m_server, email).toLower());
        QVERIFY(sheet.canVerify());
        sheet.verify();
        QVERIFY(waitUntil([&] { return done; }, 20000));
        QVERIFY(manager.authState().isAuthenticated());
    }
};

QTEST_MAIN(DevServerAccountScreens)
#include "tst_accountscreens.moc"
