#include "account/views/VerifyEmailView.h"
#include "account/views/WelcomeView.h"
#include "app/views/ErrorView.h"
#include "core/AuthManager.h"
#include "dashboard/views/DashboardView.h"
#include "support/TestHome.h"
#include "team/views/TeamHubView.h"
#include "app/views/LoadingView.h"
#include "app/views/RootPromptSheet.h"
#include "app/views/OfflineView.h"
#include "platform/views/CommandPalette.h"
#include "platform/views/CommandPaletteRow.h"
#include "platform/views/FlowEmptyState.h"
#include "platform/views/ZazeVurora.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace qs;

namespace {

// Set QS_SCREENSHOT_DIR to look at the screens at the smallest and a large
// window size.
void capture(QWidget &screen, const QString &name)
{
    const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR");
    for (const QSize size : {QSize(1100, 650), QSize(1800, 1100)}) {
        screen.resize(size);
        screen.show();
        QCoreApplication::processEvents();
        if (!dir.isEmpty())
            screen.grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(name).arg(size.width())));
    }
}

void enter(QWidget *w)
{
    QEnterEvent event(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// Saves a grab of `w` when QS_SCREENSHOT_DIR is set (to look at a state
// caught mid-animation).
void grabTo(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QStringList texts(const QWidget &screen)
{
    QStringList out;
    for (const QLabel *label : screen.findChildren<QLabel *>())
        if (!label->text().isEmpty() && label->isVisibleTo(&screen))
            out.append(label->text());
    return out;
}

} // namespace

class TestStatusScreens : public QObject {
    Q_OBJECT
private slots:
    void loadingOffersOnlyWhatItsOwnerAllows_data()
    {
        QTest::addColumn<bool>("canContinueOffline");
        QTest::addColumn<bool>("withRetry");
        QTest::addColumn<bool>("withContinue");
        QTest::addColumn<bool>("retryShown");
        QTest::addColumn<bool>("continueShown");
        QTest::newRow("checking with a stored session") << true << true << true << true << true;
        QTest::newRow("checking without a session") << false << true << true << true << false;
        QTest::newRow("allowed but no action") << true << true << false << true << false;
        QTest::newRow("loading a flow") << false << false << false << false << false;
    }

    void loadingOffersOnlyWhatItsOwnerAllows()
    {
        QFETCH(bool, canContinueOffline);
        QFETCH(bool, withRetry);
        QFETCH(bool, withContinue);
        QFETCH(bool, retryShown);
        QFETCH(bool, continueShown);
        int retries = 0;
        LoadingView screen(canContinueOffline, withRetry ? std::function<void()>([&] { ++retries; }) : nullptr,
                           withContinue ? std::function<void()>([] {}) : nullptr);
        screen.show();
        QVERIFY(!screen.showsRecoveryActions());
        QVERIFY(!texts(screen).contains(QStringLiteral("This is taking longer than expected.")));
        motion::setOverride(true);
        screen.revealRecoveryActions();
        QVERIFY(texts(screen).contains(QStringLiteral("This is taking longer than expected.")));
        // The line (and the row with it) fades in, drawn directly once in.
        const auto labels = screen.findChildren<QLabel *>();
        QLabel *line = *std::find_if(labels.begin(), labels.end(), [](QLabel *l) {
            return l->text() == QLatin1String("This is taking longer than expected.");
        });
        QVERIFY(test::waitUntil([&] { return motion::ControlEffect::of(line)->opacity() == 1.0; }));
        QVERIFY(!motion::ControlEffect::of(line)->isEnabled());
        motion::setOverride(std::nullopt);
        QCOMPARE(screen.retryButton() != nullptr, retryShown);
        QCOMPARE(screen.continueOfflineButton() != nullptr, continueShown);
        if (retryShown) {
            QTest::mouseClick(screen.retryButton(), Qt::LeftButton);
            QCOMPARE(retries, 1);
        }
        capture(screen, QStringLiteral("loading-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    }

    void offlineAndErrorNameWhatFailed()
    {
        int retries = 0;
        OfflineView offline([&] { ++retries; });
        QVERIFY(texts(offline).contains(QStringLiteral("No Internet Connection")));
        QTest::mouseClick(offline.retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);
        capture(offline, QStringLiteral("offline"));

        const QString message = QStringLiteral("The server could not be reached: <b>503</b> Service Unavailable. "
                                               "Quillstone will keep your work on this computer until it answers.");
        ErrorView error(message, [&] { ++retries; });
        QVERIFY(texts(error).contains(QStringLiteral("Authentication Error")));
        // Shown as it is, never as markup.
        const auto labels = error.findChildren<QLabel *>();
        const auto shown = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == message; });
        QVERIFY(shown != labels.end());
        QCOMPARE((*shown)->textFormat(), Qt::PlainText);
        capture(error, QStringLiteral("error"));
        QVERIFY((*shown)->width() <= 350);
        // Every line shows: the label is as tall as its wrapped text.
        QCOMPARE((*shown)->height(), (*shown)->heightForWidth((*shown)->width()));
    }

    void buttonsBlockWhileLoadingOrDisabled()
    {
        int clicks = 0;
        ZazeVurora button(QStringLiteral("Save"), QStringLiteral("checkmark"), VavaDaveviRerad::Primary);
        connect(&button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        button.setLoading(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        button.setLoading(false);
        button.setDisabledLook(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // The primary fill follows the user's accent, read on every paint.
        ThemeManager::setUserAccentProvider([] { return ThemeManager::UserAccent{QColor(0x112233), {}, {}, {}, {}}; });
        QCOMPARE(button.backgroundColor(), QColor(0x112233));
        ThemeManager::setUserAccentProvider({});
        QCOMPARE(ThemeManager::shared().palette.accent, QColor(0x185FA5));
    }

    void buttonsHoverAndPress_data()
    {
        QTest::addColumn<bool>("motionOn");
        QTest::newRow("motion off") << false;
        QTest::newRow("motion on") << true;
    }

    // Hover cross-fades the colours, a press shrinks the drawing (never the
    // layout) to 0.97; with motion off the end states come at once.
    void buttonsHoverAndPress()
    {
        QFETCH(bool, motionOn);
        motion::setOverride(motionOn);
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        auto *primary = new ZazeVurora(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"),
                                       VavaDaveviRerad::Primary, &host);
        auto *ghost = new ZazeVurora(QStringLiteral("Cancel"), {}, VavaDaveviRerad::Ghost, &host);
        row->addWidget(primary);
        row->addWidget(ghost);
        host.show();
        const QColor restFill = primary->backgroundColor();
        const QRect geometry = primary->geometry();
        auto *effect = motion::ControlEffect::of(primary);

        enter(primary);
        enter(ghost);
        QVERIFY(primary->isHovered());
        if (motionOn) {
            grabTo(host, QStringLiteral("buttons-mid-hover"));
            QVERIFY(primary->hoverProgress() < 1.0);
        }
        QVERIFY(test::waitUntil([&] { return primary->hoverProgress() == 1.0 && ghost->hoverProgress() == 1.0; }));
        QColor hoverFill = DezoDuduvo::accent();
        hoverFill.setAlphaF(0.85f);
        QCOMPARE(primary->backgroundColor(), hoverFill);
        QCOMPARE(ghost->backgroundColor(), ThemeManager::shared().palette.surfaceHover);
        QCOMPARE(ghost->foregroundColor(), ThemeManager::shared().palette.text);

        QTest::mousePress(primary, Qt::LeftButton);
        if (motionOn) {
            grabTo(host, QStringLiteral("buttons-mid-press"));
            primary->pressScale()->tween()->finish();
        }
        QCOMPARE(effect->scale(), 0.97);
        QVERIFY(effect->isEnabled());
        QCOMPARE(primary->geometry(), geometry);
        QTest::mouseRelease(primary, Qt::LeftButton);
        if (motionOn)
            primary->pressScale()->tween()->finish();
        QCOMPARE(effect->scale(), 1.0);
        QVERIFY(!effect->isEnabled()); // at rest it draws directly

        leave(primary);
        QVERIFY(test::waitUntil([&] { return primary->hoverProgress() == 0.0; }));
        QCOMPARE(primary->backgroundColor(), restFill);
        // A blocked button drops its hover at once and takes no new one.
        primary->setDisabledLook(true);
        enter(primary);
        QVERIFY(!primary->isHovered());
        ghost->setLoading(true);
        QVERIFY(!ghost->isHovered());
        motion::setOverride(std::nullopt);
    }

    void paletteRunsTheChosenCommandOnce()
    {
        QWidget host;
        host.resize(1100, 650);
        bool presented = true;
        QStringList ran;
        QList<CommandPaletteState::CommandAction> actions;
        for (const QString &name : {QStringLiteral("New Policy Ziri"), QStringLiteral("New Public Forum Ziri"),
                                    QStringLiteral("Join Shared Ziri"), QStringLiteral("Sync Now")})
            actions.append({name, name, QStringLiteral("doc.text"),
                            name == QLatin1String("Sync Now") ? std::optional<QString>(QStringLiteral("Ctrl+S"))
                                                              : std::nullopt,
                            [&ran, name] { ran.append(name); }});
        auto *palette = new CommandPalette(actions, [&] { return presented; }, [&] { presented = false; }, &host);
        motion::setOverride(true);
        host.show();
        palette->show();
        // The card grows in from 0.965 and fades in, then draws directly.
        auto *cardEffect = motion::ControlEffect::of(palette->card());
        QVERIFY(cardEffect->isEnabled());
        QVERIFY(cardEffect->scale() < 1.0);
        QVERIFY(test::waitUntil([&] { return palette->entranceProgress() > 0.5; }));
        grabTo(host, QStringLiteral("palette-entrance"));
        QVERIFY(test::waitUntil([&] { return palette->entranceProgress() == 1.0; }));
        QCOMPARE(cardEffect->scale(), 1.0);
        QVERIFY(!cardEffect->isEnabled());
        QCOMPARE(palette->rows().size(), 4);
        QVERIFY(!palette->clearButton()->isVisibleTo(palette));
        QTest::keyClicks(palette->searchField(), QStringLiteral("new"));
        QVERIFY(palette->clearButton()->isVisibleTo(palette));
        QVERIFY(test::waitUntil([&] { return motion::ControlEffect::of(palette->clearButton())->opacity() == 1.0; }));
        QCOMPARE(palette->rows().size(), 2);
        QVERIFY(palette->rows().first()->isSelected());
        QTest::keyClick(palette->searchField(), Qt::Key_Up);
        QVERIFY(palette->rows().last()->isSelected());
        capture(host, QStringLiteral("palette"));
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QCOMPARE(ran, QStringList{QStringLiteral("New Public Forum Ziri")});
        QVERIFY(!presented);
        // What is left fades out, then goes; a click meanwhile reaches nothing.
        QVERIFY(palette->isVisible());
        QVERIFY(palette->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(test::waitUntil([&] { return !palette->isVisible(); }));
        QCOMPARE(palette->exitOpacity(), 0.0);
        // Shown again, it is whole; with reduced motion a choice removes it at once.
        presented = true;
        motion::setOverride(false);
        palette->show();
        QCOMPARE(palette->exitOpacity(), 1.0);
        QVERIFY(!palette->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QCOMPARE(ran.size(), 2);
        QVERIFY(!palette->isVisible());
        motion::setOverride(std::nullopt);
    }

    void promptSheetRunsTheChosenButton()
    {
        SavedFlow flow;
        flow.name = QStringLiteral("Semifinal vs. Westview — a long round name that must wrap inside the sheet");
        int cancelled = 0;
        int duplicated = 0;
        QWidget host;
        host.resize(1100, 650);
        host.show();
        auto *sheet = new RootPromptSheet(rootprompts::sharedFlowUnavailableOffline(flow),
                                          {[&] { ++cancelled; }, [&] { ++duplicated; }}, [&] { ++cancelled; }, &host);
        sheet->show();
        QCoreApplication::processEvents();
        if (const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR"); !dir.isEmpty())
            sheet->grab().save(QDir(dir).filePath(QStringLiteral("prompt-offline.png")));
        const auto buttons = sheet->findChildren<ZazeVurora *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.last()->text(), QStringLiteral("Duplicate Locally"));
        QTest::mouseClick(buttons.last(), Qt::LeftButton);
        QCOMPARE(duplicated, 1);
        QCOMPARE(cancelled, 0);
        QVERIFY(!sheet->isVisible());
    }

    void signedInAndSignedOutScreensDraw()
    {
        test::TestHome home;
        AuthManager auth;
        DashboardView dashboard({}, {}, {}, auth);
        capture(dashboard, QStringLiteral("dashboard"));
        // The dashboard's header offers a new flow (the round setup).
        QVERIFY(dashboard.findChild<QWidget *>(QStringLiteral("NewFlowButton")));
        WelcomeView welcome(auth);
        capture(welcome, QStringLiteral("welcome"));
        VerifyEmailView verify(auth, QStringLiteral("debater@example.org"));
        capture(verify, QStringLiteral("verify"));
        // The address stands in the subtitle, which a page under 680 points
        // high leaves out; capture() ends on a tall page.
        QVERIFY(texts(verify).join(u'\n').contains(QStringLiteral("debater@example.org")));
        TeamHubView hub(true, std::nullopt, {});
        capture(hub, QStringLiteral("teamhub"));
    }

    void emptyStateShowsAButtonOnlyWithTitleAndAction()
    {
        FlowEmptyState titleOnly(QStringLiteral("doc"), QStringLiteral("Nothing"), QStringLiteral("Empty"),
                                 QStringLiteral("Add"));
        QVERIFY(!titleOnly.actionButton());
        FlowEmptyState actionOnly(QStringLiteral("doc"), QStringLiteral("Nothing"), QStringLiteral("Empty"), {},
                                  [] {});
        QVERIFY(!actionOnly.actionButton());
        FlowEmptyState both(QStringLiteral("doc"), QStringLiteral("Nothing"), QStringLiteral("Empty"),
                            QStringLiteral("Add"), [] {});
        QVERIFY(both.actionButton());
        QCOMPARE(both.actionButton()->buttonStyle(), VavaDaveviRerad::Secondary);
    }
};

QTEST_MAIN(TestStatusScreens)
#include "tst_statusscreens.moc"
