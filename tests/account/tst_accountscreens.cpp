// The signed-out screens without pixels: layout tiers, the strength meter,
// and each screen's state against a real HTTP server on 127.0.0.1.

#include "account/BiometricCredentialStore.h"
#include "account/LoginState.h"
#include "account/PasswordStrength.h"
#include "account/RegLayout.h"
#include "account/RegistrationStates.h"
#include "account/SignInStates.h"
#include "account/views/LoginView.h"
#include "account/views/SignInPages.h"
#include "account/views/SignupView.h"
#include "account/views/WelcomeView.h"
#include "core/AuthManager.h"
#include "core/AuthTestFixture.h"
#include "core/BackendTestFixture.h"
#include "core/VeruRazaraz.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "support/RunTask.h"
#include "support/Wait.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace qs;
using namespace qs::test;

Q_DECLARE_METATYPE(qs::RegLayout::Tier)
Q_DECLARE_METATYPE(qs::PasswordStrength)

namespace {

QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class AccountScreens : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;

private slots:
    void init() { startClientOnLoopback(m_home, m_server); }

    void cleanup() { tearDownClient(m_server, m_home); }

    // ---- layout ----

    void layoutTiers_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<RegLayout::Tier>("tier");
        QTest::newRow("679") << 679.0 << RegLayout::Tier::VeryCompact;
        QTest::newRow("680") << 680.0 << RegLayout::Tier::Compact;
        QTest::newRow("819") << 819.0 << RegLayout::Tier::Compact;
        QTest::newRow("820") << 820.0 << RegLayout::Tier::Laptop;
        QTest::newRow("1149") << 1149.0 << RegLayout::Tier::Laptop;
        QTest::newRow("1150") << 1150.0 << RegLayout::Tier::Spacious;
    }

    void layoutTiers()
    {
        QFETCH(double, height);
        QFETCH(RegLayout::Tier, tier);
        // The width never moves the tier.
        for (double width : {300.0, 1000.0, 3000.0})
            QCOMPARE(RegLayout(width, height).tier, tier);
    }

    void layoutMetrics()
    {
        QVERIFY(!RegLayout(939, 1000).showPreviewPane);
        QVERIFY(RegLayout(940, 640).showPreviewPane);
        QVERIFY(!RegLayout(940, 639).showPreviewPane);

        QCOMPARE(RegLayout(300, 600).sidePadding, 30.0);
        QCOMPARE(RegLayout(1200, 700).sidePadding, 76.0);
        QCOMPARE(RegLayout(400, 900).sidePadding, 44.0);
        QCOMPARE(RegLayout(700, 900).sidePadding, 73.5);
        QCOMPARE(RegLayout(1000, 1200).sidePadding, 96.0);

        const RegLayout laptop(1200, 900);
        QCOMPARE(laptop.brandTopPadding, 40.5);
        QCOMPARE(laptop.formTopPadding, 86.0);
        QCOMPARE(laptop.signupFormTopPadding, 27.0);
        QCOMPARE(laptop.footerBottomPadding, 27.0);
        const RegLayout spacious(1200, 1400);
        QCOMPARE(spacious.brandTopPadding, 78.0);
        QCOMPARE(spacious.formTopPadding, 168.0);
        QCOMPARE(spacious.signupFormTopPadding, 112.0);
        QCOMPARE(spacious.footerBottomPadding, 58.0);

        QCOMPARE(RegLayout(1000, 800).formColumnWidth(1000), 520.0);
        QCOMPARE(RegLayout(1400, 800).formColumnWidth(1400), 700.0);
        QCOMPARE(RegLayout(1800, 800).formColumnWidth(1800), 760.0);
        QCOMPARE(RegLayout(900, 800).formColumnWidth(900), 900.0);
        QCOMPARE(RegLayout::liftPadding(800), 96.0);
        QCOMPARE(RegLayout::liftPadding(1200), 120.0);

        QVERIFY(quillstoneVersionLabel(QString()).endsWith(QStringLiteral(" · v—")));
        QVERIFY(quillstoneVersionLabel(QStringLiteral("1.2")).endsWith(QStringLiteral(" · v1.2")));
    }

    // ---- strength meter ----

    void passwordStrength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<PasswordStrength>("level");
        QTest::newRow("empty") << QString() << PasswordStrength::Weak;
        QTest::newRow("six lower") << "abcdef" << PasswordStrength::Weak;
        QTest::newRow("plus digit") << "abcdef1" << PasswordStrength::Fair;
        QTest::newRow("plus upper") << "Abcdef1" << PasswordStrength::Good;
        QTest::newRow("plus symbol") << "Abcdef1!" << PasswordStrength::Strong;
        QTest::newRow("ten lower") << "abcdefghij" << PasswordStrength::Fair;
        QTest::newRow("eleven digits") << "12345678901" << PasswordStrength::Fair;
        QTest::newRow("four kinds, four chars") << "aB1!" << PasswordStrength::Good;
        QTest::newRow("four kinds, six chars") << "aB1!cd" << PasswordStrength::Strong;
        QTest::newRow("backslash and quote are no symbols") << "aB1\\\"x" << PasswordStrength::Good;
        QTest::newRow("accented lower, other-script digit")
            << QString::fromUtf8("é٣") << PasswordStrength::Weak;
        // Three emoji sequences and two letters are five characters (but 14
        // UTF-16 units): no length point.
        QTest::newRow("graphemes") << QString::fromUtf8("👍🏽👍🏽👍🏽aB") << PasswordStrength::Weak;
    }

    void passwordStrength()
    {
        QFETCH(QString, password);
        QFETCH(PasswordStrength, level);
        QCOMPARE(passwordstrength::evaluate(password), level);
    }

    void strengthCountsKindsAndGraphemes()
    {
        QCOMPARE(passwordstrength::perceivedLength(QString::fromUtf8("e\u0301e\u0301")), 2);
        // Accented lower case and an Arabic-Indic digit each count as their
        // kind: lower + digit + no length = weak, then six characters = fair.
        QCOMPARE(passwordstrength::evaluate(QString::fromUtf8("éééé٣٣")), PasswordStrength::Fair);
        QCOMPARE(passwordstrength::label(PasswordStrength::Good), QStringLiteral("Good"));
        QCOMPARE(passwordstrength::fill(PasswordStrength::Fair), 0.5);
    }

    // ---- sign-in ----

    void loginRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("appealToken");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("wrong password")
            << 401 << QByteArray(R"({"status":false,"error":"Incorrect e-mail address or password."})")
            << "Login failed: Incorrect e-mail address or password." << QString() << false;
        QTest::newRow("rate limited") << 429 << QByteArray(R"({"status":false,"error":"rate_limited"})")
                                      << "Login failed: Too many attempts. Please wait a minute and try again."
                                      << QString() << false;
        QTest::newRow("device check") << 403 << QByteArray(R"({"status":false,"error":"verification_required"})")
                                      << QString() << QString() << true;
        QTest::newRow("suspended, no token, no date")
            << 403 << QByteArray(R"({"status":false,"error":"account_suspended"})")
            << "Your account has been suspended.\nReason: a violation of our Terms of Service\n\nCheck your email "
               "for details and your personal appeal link."
            << QString() << false;
        QTest::newRow("suspended with token")
            << 403
            << QByteArray(R"({"status":false,"error":"account_suspended","reason":"spam",)"
                          R"("appeal_token":"tok-1"})")
            << "Your account has been suspended.\nReason: spam\n\nYou can submit an appeal right here in the app."
            << "tok-1" << false;
        QTest::newRow("not JSON") << 502 << QByteArray("<html>")
                                  << "Login failed: Server error (HTTP 502). Response was not valid JSON."
                                  << QString() << false;
    }

    void loginRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, appealToken);
        QFETCH(bool, sheet);
        m_server->route("POST", QStringLiteral("/login"), jsonReply(body, status));
        AuthManager manager;
        LoginState login(manager);
        login.email = QStringLiteral("  Ada@Example.org ");
        login.password = QStringLiteral("secret pass");
        login.performLogin();
        QVERIFY(login.isLoading);
        login.performLogin(); // ignored while one runs
        QVERIFY(waitUntil([&] { return !login.isLoading; }));
        QCOMPARE(m_server->requestCount(QStringLiteral("/login")), 1);
        QCOMPARE(login.errorMessage.value_or(QString()), error);
        QCOMPARE(login.appealToken.value_or(QString()), appealToken);
        QCOMPARE(login.showSecurityVerify, sheet);
        QCOMPARE(login.route, appealToken.isEmpty() ? LoginState::Route::Login : LoginState::Route::Appeal);

        // Sent exactly as typed, with this machine's name.
        const QJsonObject sent = bodyOf(m_server->requests().first());
        QCOMPARE(sent.value(QStringLiteral("email")).toString(), login.email);
        const QString host = QSysInfo::machineHostName();
        QCOMPARE(sent.value(QStringLiteral("device_name")).toString(), host.isEmpty() ? QStringLiteral("Linux") : host);

        // The next attempt clears the row and the link at once.
        login.performLogin();
        QVERIFY(!login.errorMessage && !login.appealToken);
        QVERIFY(waitUntil([&] { return !login.isLoading; }));
    }

    void loginSuspendedWithDateNamesIt()
    {
        m_server->route("POST", QStringLiteral("/login"),
                        jsonReply(R"({"status":false,"error":"account_suspended","suspended_until":)"
                                  R"("2030-05-01T12:00:00Z","appeal_token":"t"})",
                                  403));
        AuthManager manager;
        LoginState login(manager);
        login.email = QStringLiteral("a@example.org");
        login.password = QStringLiteral("x");
        login.performLogin();
        QVERIFY(waitUntil([&] { return !login.isLoading; }));
        QVERIFY2(login.errorMessage->startsWith(QStringLiteral("Your account is suspended until ")),
                 qPrintable(*login.errorMessage));
        QCOMPARE(login.route, LoginState::Route::Appeal);
    }

    // The signed-out screens' transitions end where the screens would be
    // without motion: the error row and the strength meter.
    void transitionsLandAtTheirEnd_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::newRow("motion") << true;
        QTest::newRow("reduced motion") << false;
    }
    void transitionsLandAtTheirEnd()
    {
        QFETCH(bool, moving);
        motion::setOverride(moving);
        auto restore = qScopeGuard([] { motion::setOverride(std::nullopt); });
        const QString shots = qEnvironmentVariable("QS_SCREENSHOT_DIR");
        const auto shoot = [&](QWidget &w, const QString &name) {
            if (!shots.isEmpty() && moving)
                w.grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
        };
        AuthManager manager;
        LoginView login(manager, {});
        login.resize(1100, 650);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *row = login.findChild<QLabel *>(QStringLiteral("statusRow"));
        QVERIFY(row && row->isHidden());
        const QString solidError = DezoDuduvo::error().name(QColor::HexArgb);

        // An error row opens from its top edge as it fades in.
        login.state().errorMessage = QStringLiteral("Login failed: wrong password");
        emit login.state().changed();
        QVERIFY(row->isVisible());
        QCOMPARE(row->styleSheet().contains(solidError), !moving);
        QTest::qWait(60);
        shoot(login, QStringLiteral("login-error-mid"));
        QVERIFY(waitUntil([&] { return row->maximumHeight() == QWIDGETSIZE_MAX && row->styleSheet().contains(solidError); }));
        QCOMPARE(row->text(), QStringLiteral("⚠ Login failed: wrong password"));
        shoot(login, QStringLiteral("login-error-rest"));
        // A new attempt clears it at once.
        login.state().errorMessage.reset();
        emit login.state().changed();
        QVERIFY(row->isHidden());

        // Another page rises into place over a cover that then goes.
        login.state().setRoute(LoginState::Route::Forgot);
        QTest::qWait(120);
        shoot(login, QStringLiteral("login-forgot-mid"));
        QTest::qWait(400);
        QVERIFY(login.findChild<ForgotPasswordView *>() && login.findChild<ForgotPasswordView *>()->isVisible());
        shoot(login, QStringLiteral("login-forgot-rest"));
        login.state().setRoute(LoginState::Route::Login);

        // The strength meter's fill eases to the new level as its label
        // cross-fades.
        SignupView signup(manager, {});
        signup.resize(1100, 650);
        signup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&signup));
        auto *meter = signup.findChild<PasswordStrengthBar *>();
        QVERIFY(meter);
        signup.state().setPassword(QStringLiteral("Correct-Horse-Battery-9"));
        QVERIFY(meter->isVisible());
        QCOMPARE(meter->level(), PasswordStrength::Strong);
        const qreal strong = passwordstrength::fill(PasswordStrength::Strong);
        QCOMPARE(meter->shownFill() == strong, !moving);
        QCOMPARE(meter->labelProgress() == 1.0, !moving);
        QVERIFY(waitUntil([&] { return meter->shownFill() == strong && meter->labelProgress() == 1.0; }));
        shoot(signup, QStringLiteral("signup-rest"));
    }

    void continueWithoutPasswordOnlyMovesFocus()
    {
        AuthManager manager;
        LoginState login(manager);
        QCOMPARE(login.focusedField, LoginState::Field::Email);
        QVERIFY(login.keepSignedIn);
        QVERIFY(!login.showsBiometricButton());
        login.email = QStringLiteral("a@example.org");
        login.handleEmailContinue();
        QCOMPARE(login.focusedField, LoginState::Field::Password);
        QVERIFY(!login.isLoading);
        QCOMPARE(m_server->requestCount(), 0);
        // One space is a password.
        m_server->route("POST", QStringLiteral("/login"), jsonReply(R"({"status":false,"error":"nope"})", 401));
        login.password = QStringLiteral(" ");
        login.handleEmailContinue();
        QVERIFY(login.isLoading);
        QVERIFY(waitUntil([&] { return !login.isLoading; }));
    }

    // On Linux nothing is stored for biometric sign-in.
    void biometricPathIsClosed()
    {
        QVERIFY(!BiometricCredentialStore::biometricsAvailable());
        QVERIFY(!BiometricCredentialStore::save(QStringLiteral("a@example.org"), QStringLiteral("pw")));
        QVERIFY(!BiometricCredentialStore::load(QStringLiteral("reason")));
    }

    // ---- sign-up ----

    void signupValidation()
    {
        SignupState s;
        QVERIFY(!s.isValidForm());
        s.setEmail(QStringLiteral(" not an address "));
        s.setPassword(QStringLiteral("abcde"));
        s.setConfirmPassword(QStringLiteral("abcdf"));
        QCOMPARE(s.confirmPasswordError(), std::optional<QString>(QStringLiteral("Passwords don't match")));
        s.setConfirmPassword(QStringLiteral("abcde"));
        QVERIFY(!s.confirmPasswordError());
        s.setTermsAccepted(true);
        QVERIFY(!s.isValidForm()); // five characters
        s.setPassword(QStringLiteral("abcdef"));
        s.setConfirmPassword(QStringLiteral("abcdef"));
        QVERIFY(s.isValidForm());
        s.setTermsAccepted(false);
        QVERIFY(!s.isValidForm());
        s.performSignup();
        QVERIFY(!s.isLoading);
    }

    // The code screen gets the values the challenge was issued for, not
    // edits made while the request ran.
    void signupFreezesValuesForTheChallenge()
    {
        m_server->route("POST", QStringLiteral("/register_request"),
                        Reply{.status = 200,
                              .headers = {{"Content-Type", "application/json"}},
                              .body = R"({"registration_id":"rid","registration_secret":"rsec"})",
                              .delayMs = 300});
        AuthManager manager;
        SignupView view(manager, {});
        SignupState &s = view.state();
        s.setEmail(QStringLiteral("first@example.org"));
        s.setPassword(QStringLiteral("password-one"));
        s.setConfirmPassword(QStringLiteral("password-one"));
        s.setTermsAccepted(true);
        s.performSignup();
        QVERIFY(s.isLoading);
        QVERIFY(view.findChild<QLineEdit *>(QStringLiteral("email"))->isReadOnly());
        s.setEmail(QStringLiteral("second@example.org"));
        s.setPassword(QStringLiteral("password-two"));
        QVERIFY(waitUntil([&] { return s.awaitingCode; }));
        QCOMPARE(s.registrationChallenge->id, QStringLiteral("rid"));
        QVERIFY(view.codeView());
        QCOMPARE(view.codeView()->state().email, QStringLiteral("first@example.org"));
        QCOMPARE(view.codeView()->state().password, QStringLiteral("password-one"));
        QCOMPARE(bodyOf(m_server->requests().first()).value(QStringLiteral("email")).toString(),
                 QStringLiteral("first@example.org"));
        // Back: the form as it was, no challenge.
        s.backFromCode();
        QVERIFY(!view.codeView());
        QVERIFY(!s.registrationChallenge);
        QCOMPARE(s.email, QStringLiteral("first@example.org"));
    }

    void signupRefusalShowsMessage()
    {
        m_server->route("POST", QStringLiteral("/register_request"),
                        jsonReply(R"({"status":false,"error":"too_many_verification_emails"})", 429));
        SignupState s;
        s.setEmail(QStringLiteral("a@example.org"));
        s.setPassword(QStringLiteral("abcdef"));
        s.setConfirmPassword(QStringLiteral("abcdef"));
        s.setTermsAccepted(true);
        s.performSignup();
        QVERIFY(waitUntil([&] { return !s.isLoading; }));
        QVERIFY(!s.awaitingCode);
        QCOMPARE(s.errorMessage.value_or(QString()),
                 QStringLiteral("Too many verification emails were requested. Please wait and try again."));
    }

    // ---- registration code ----

    void registrationCodeScreen()
    {
        m_server->route("POST", QStringLiteral("/register_verify"),
                        jsonReply(R"({"status":false,"error":"invalid_registration_challenge"})", 400));
        m_server->route("POST", QStringLiteral("/register_resend"),
                        Reply{.status = 200, .headers = {{"Content-Type", "application/json"}},
                              .body = R"({"status":true})", .delayMs = 200});
        RegisterVerifyState s(QString(), QStringLiteral("pw"), {QStringLiteral("id"), QStringLiteral("sec")}, true);
        QCOMPARE(s.subtitle(), QStringLiteral("Enter the code we emailed you to finish creating your account."));
        QVERIFY(!s.canSubmit());
        s.verify();
        QVERIFY(!s.isLoading);
        s.setCode(QStringLiteral("ab12cd"));
        QCOMPARE(s.code, QStringLiteral("AB12CD"));
        s.resend();
        s.resend(); // one request
        QVERIFY(waitUntil([&] { return !s.isResending; }));
        QCOMPARE(m_server->requestCount(QStringLiteral("/register_resend")), 1);
        QCOMPARE(s.message.value_or(QString()), QStringLiteral("A new code is on its way. Check your inbox."));
        QVERIFY(!s.isError);
        s.verify();
        QVERIFY(!s.message);
        QVERIFY(waitUntil([&] { return !s.isLoading; }));
        QVERIFY(s.isError);
        QCOMPARE(s.message.value_or(QString()),
                 QStringLiteral("This registration challenge expired or was already used. Please start again."));
        QCOMPARE(bodyOf(m_server->requests().last()).value(QStringLiteral("code")).toString(), QStringLiteral("AB12CD"));
        QVERIFY(!s.verifiedToken);
    }

    void displayNameIsTrimmedAndBounded()
    {
        QCOMPARE(ProfileSetupState::cleanDisplayName(QStringLiteral(" \t Ada \n")), QStringLiteral("Ada"));
        QCOMPARE(ProfileSetupState::cleanDisplayName(QString(500, u'x')).size(), 160);
        QVERIFY(ProfileSetupState::cleanDisplayName(QStringLiteral(" \n ")).isEmpty());
        QCOMPARE(ProfileSetupState::accentOptions().first().id, QStringLiteral("indigo"));
        QCOMPARE(ProfileSetupState::accentOptions().size(), 9);
    }

    // ---- security verification ----

    void securityCodeNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("mixed") << "ab-12 cd" << "AB12CD";
        QTest::newRow("ten") << "abcdefghij" << "ABCDEFGH";
        QTest::newRow("punctuation only") << "-- ." << "";
    }

    void securityCodeNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QCOMPARE(SecurityVerifyState::normalizeCode(typed), code);
    }

    void securitySheetRefusalAndResend()
    {
        m_server->route("POST", QStringLiteral("/security/verify"),
                        jsonReply(R"({"status":false,"error":"Invalid or expired code."})", 400));
        m_server->route("POST", QStringLiteral("/security/verify_request"),
                        jsonReply(R"({"status":false,"error":"nope","message":"Slow down."})", 429));
        AuthManager manager;
        SecurityVerifyState s(manager, QStringLiteral("Ada@Example.org"), QStringLiteral("pw"), true);
        QVERIFY(s.explanation().contains(QStringLiteral("emailed to Ada@Example.org to continue")));
        s.setCode(QStringLiteral("abc1234"));
        QVERIFY(!s.canVerify());
        s.verify();
        QCOMPARE(m_server->requestCount(), 0);
        s.setCode(QStringLiteral("abc12345"));
        QVERIFY(s.canVerify());
        s.verify();
        QVERIFY(waitUntil([&] { return !s.isWorking; }));
        QCOMPARE(s.errorMessage.value_or(QString()), QStringLiteral("Invalid or expired code."));
        QCOMPARE(s.code, QStringLiteral("ABC12345"));
        s.resend();
        QVERIFY(waitUntil([&] { return !s.isWorking; }));
        QVERIFY(s.errorMessage.has_value());
    }

    // A verification that succeeds after Cancel signs nobody in and leaves
    // no stored session.
    void securityVerificationAfterCancelIsDropped()
    {
        const QString token = tokenFor(QStringLiteral("u1"));
        m_server->route("POST", QStringLiteral("/security/verify"),
                        Reply{.status = 200,
                              .headers = {{"Content-Type", "application/json"}},
                              .body = QJsonDocument(QJsonObject{{QStringLiteral("status"), true},
                                                                {QStringLiteral("id_token"), token}})
                                          .toJson(QJsonDocument::Compact),
                              .delayMs = 300});
        AuthManager manager;
        bool closed = false;
        auto *s = new SecurityVerifyState(manager, QStringLiteral("a@example.org"), QStringLiteral("pw"), true);
        connect(s, &SecurityVerifyState::done, this, [&] { closed = true; });
        s->setCode(QStringLiteral("ABCD1234"));
        s->verify();
        s->cancel();
        QVERIFY(closed);
        delete s; // the sheet goes away with it
        QVERIFY(m_server->waitForRequests(1));
        QVERIFY(waitUntil([] { return !VeruRazaraz::shared().currentSessionToken().has_value(); }, 5000));
        QTest::qWait(200);
        QVERIFY(!VeruRazaraz::shared().currentSessionToken().has_value());
        QVERIFY(!keychainHas(QStringLiteral("authToken")));
        QVERIFY(!manager.authState().isAuthenticated());
    }

    // ---- password reset ----

    void resetReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("object") << 200 << QByteArray("{}") << true << QString();
        QTest::newRow("status true") << 200 << QByteArray(R"({"status":true})") << true << QString();
        QTest::newRow("empty body") << 200 << QByteArray() << false << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("OK") << false << QString();
        QTest::newRow("array") << 200 << QByteArray("[]") << false << QString();
        QTest::newRow("201") << 201 << QByteArray("{}") << false << QString();
        QTest::newRow("status false") << 200 << QByteArray(R"({"status":false,"error":"Bad code"})") << false
                                      << "Bad code";
        QTest::newRow("400 bare") << 400 << QByteArray("{}") << false << QString();
        QTest::newRow("long error") << 400
                                    << QByteArray(R"({"error":")") + QByteArray(3000, 'e') + QByteArray(R"("})")
                                    << false << QString(2048, u'e');
    }

    void resetReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        m_server->route("POST", QStringLiteral("/reset_password"), jsonReply(body, status));
        const auto result = runTask(ForgotPasswordState::postJSON(QStringLiteral("/reset_password"),
                                                                  {{QStringLiteral("email"), QStringLiteral("a")}}));
        QVERIFY(result);
        QCOMPARE(result->ok, ok);
        QCOMPARE(result->error.value_or(QString()), error);
        const RecordedRequest sent = m_server->requests().first();
        QVERIFY(!sent.hasHeader("Authorization"));
        QVERIFY(!sent.hasHeader("X-Device-Session"));
    }

    // The new password never travels on to where a redirect points.
    void resetNeverFollowsRedirects()
    {
        m_server->redirect(QStringLiteral("/reset_password"), 307, m_server->url(QStringLiteral("/elsewhere")).toString());
        m_server->route("POST", QStringLiteral("/elsewhere"), jsonReply("{}"));
        ForgotPasswordState s(QStringLiteral("a@example.org"));
        s.step = ForgotPasswordState::Step::EnterCode;
        s.setCode(QStringLiteral("abc"));
        QCOMPARE(s.code, QStringLiteral("ABC"));
        s.newPassword = QStringLiteral("12345");
        QVERIFY(!s.canSubmit());
        s.newPassword = QStringLiteral("123456");
        s.submit();
        QVERIFY(waitUntil([&] { return !s.isLoading; }));
        QVERIFY(s.isError);
        QCOMPARE(s.message.value_or(QString()), QStringLiteral("Couldn't reset the password."));
        QCOMPARE(m_server->requestCount(QStringLiteral("/elsewhere")), 0);
    }

    void resetSteps()
    {
        m_server->route("POST", QStringLiteral("/request_password_reset"), jsonReply(R"({"status":true})"));
        m_server->route("POST", QStringLiteral("/reset_password"), jsonReply(R"({"status":true})"));
        ForgotPasswordState s(QStringLiteral("   "));
        QVERIFY(s.canSubmit()); // blanks are sent as typed
        s.submit();
        QVERIFY(waitUntil([&] { return !s.isLoading; }));
        QCOMPARE(s.step, ForgotPasswordState::Step::EnterCode);
        QCOMPARE(s.message.value_or(QString()),
                 QStringLiteral("If that account exists, a reset code is on its way. Check your inbox."));
        QCOMPARE(bodyOf(m_server->requests().first()).value(QStringLiteral("email")).toString(), QStringLiteral("   "));
        s.setCode(QStringLiteral("x1"));
        s.newPassword = QStringLiteral("newpass");
        bool back = false;
        connect(&s, &ForgotPasswordState::backRequested, this, [&] { back = true; });
        s.submit();
        QVERIFY(waitUntil([&] { return !s.isLoading; }));
        QCOMPARE(s.message.value_or(QString()), QStringLiteral("Password updated — you can sign in now."));
        QVERIFY(!back);
        QVERIFY(waitUntil([&] { return back; }, 5000));
        s.startOver();
        QCOMPARE(s.step, ForgotPasswordState::Step::RequestCode);
        QVERIFY(s.code.isEmpty() && s.newPassword.isEmpty() && !s.message);
        QCOMPARE(s.email, QStringLiteral("   "));
    }

    // ---- appeal ----

    void appealNoticeAndBounds()
    {
        QCOMPARE(AppealState(QString(), QString(), std::nullopt).noticeText(),
                 QStringLiteral("Your account has been suspended."));
        QCOMPARE(AppealState(QString(), QString(), QStringLiteral("One\ntwo\n\nThree")).noticeText(),
                 QStringLiteral("One\ntwo"));
        AppealState s(QStringLiteral("a@example.org"), QStringLiteral("tok"), std::nullopt);
        s.setMessage(QStringLiteral("123456789"));
        QVERIFY(!s.canSubmit());
        s.setMessage(QStringLiteral("\n  1234567890  \n"));
        QVERIFY(s.canSubmit());
        QCOMPARE(s.counter(), QStringLiteral("16/2000"));
        s.setMessage(QString(2500, u'x'));
        QCOMPARE(s.message.size(), 2000);
        QCOMPARE(s.counter(), QStringLiteral("2000/2000"));
    }

    void appealRefusedAndAccepted()
    {
        m_server->route("POST", QStringLiteral("/appeal"),
                        jsonReply(R"({"status":false,"error":"not_found","message":"Nothing to appeal."})", 404));
        AppealState s(QStringLiteral("a@example.org"), QStringLiteral("tok"), std::nullopt);
        s.openForm();
        s.setMessage(QStringLiteral("  please look again  "));
        s.submit();
        QVERIFY(waitUntil([&] { return !s.isWorking; }));
        QVERIFY(s.errorMessage.has_value());
        QCOMPARE(s.step, AppealState::Step::Form);
        QCOMPARE(s.message, QStringLiteral("  please look again  "));
        const QJsonObject sent = bodyOf(m_server->requests().first());
        QCOMPARE(sent.value(QStringLiteral("message")).toString(), QStringLiteral("please look again"));

        m_server->route("POST", QStringLiteral("/appeal"), jsonReply(R"({"status":true})"));
        s.submit();
        QVERIFY(waitUntil([&] { return !s.isWorking; }));
        QCOMPARE(s.step, AppealState::Step::Submitted);
    }

    // ---- e-mail verification ----

    void verifyEmailScreen()
    {
        m_server->route("POST", QStringLiteral("/verify_email"),
                        jsonReply(R"({"status":false,"error":"That code is not right."})", 400));
        m_server->route("POST", QStringLiteral("/resend_verification"),
                        Reply{.status = 200, .headers = {{"Content-Type", "application/json"}},
                              .body = R"({"status":true,"message":"Sent."})", .delayMs = 200});
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        AuthManager manager;
        VerifyEmailState s(manager, QString());
        QCOMPARE(s.subtitle(), QStringLiteral("Enter the code we emailed you to finish setting up your account."));
        QVERIFY(!s.canSubmit());
        s.setCode(QStringLiteral("  "));
        QVERIFY(s.canSubmit()); // blanks count
        s.setCode(QStringLiteral("ab1"));
        s.verify();
        QVERIFY(waitUntil([&] { return !s.isLoading; }));
        QVERIFY(s.isError);
        QVERIFY(s.message.has_value());
        QCOMPARE(bodyOf(m_server->requests().last()).value(QStringLiteral("code")).toString(), QStringLiteral("AB1"));
        s.resend();
        s.resend();
        QVERIFY(waitUntil([&] { return !s.isResending; }));
        QCOMPARE(m_server->requestCount(QStringLiteral("/resend_verification")), 1);
        QCOMPARE(s.message.value_or(QString()), QStringLiteral("A new code is on its way. Check your inbox."));

        m_server->route("POST", QStringLiteral("/verify_email"), jsonReply(R"({"status":true,"message":"Fine."})"));
        s.verify();
        QVERIFY(waitUntil([&] { return !s.isLoading; }));
        QVERIFY(!s.isError);
        QCOMPARE(s.message.value_or(QString()), QStringLiteral("Email verified! Taking you in..."));
    }

    // ---- welcome ----

    void welcomeSwitchesAndDiscards()
    {
        AuthManager manager;
        WelcomeView welcome(manager);
        QVERIFY(welcome.loginView());
        welcome.loginView()->state().email = QStringLiteral("typed@example.org");
        welcome.loginView()->emailField()->setText(QStringLiteral("typed@example.org"));
        welcome.setShowingSignup(true);
        QVERIFY(welcome.signupView());
        welcome.setShowingSignup(false);
        QVERIFY(welcome.loginView());
        QVERIFY(welcome.loginView()->state().email.isEmpty());
        QVERIFY(welcome.loginView()->emailField()->text().isEmpty());
        QCOMPARE(welcome.loginView()->passwordField()->echoMode(), QLineEdit::Password);
        QVERIFY(welcome.loginView()->passwordField()->inputMethodHints() & Qt::ImhSensitiveData);
    }
};

QTEST_MAIN(AccountScreens)
#include "tst_accountscreens.moc"
