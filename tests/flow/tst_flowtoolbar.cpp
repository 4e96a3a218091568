#include "flow/FlowDisplayMetrics.h"
#include "flow/FlowNameLimits.h"
#include "flow/FlowShareState.h"
#include "flow/FlowToolbarModel.h"

#include <QTest>
#include <QThread>

#include "support/Wait.h"

using namespace qs;

Q_DECLARE_METATYPE(qs::FlowToolbarDensity)
Q_DECLARE_METATYPE(qs::FlowStatusIndicator)

namespace {

FlowToolbarInputs inputs(FlowToolbarDensity density)
{
    FlowToolbarInputs in;
    in.density = density;
    return in;
}

FlowToolbarControl controlOf(const FlowToolbarInputs &in, const char *id)
{
    auto c = findControl(flowToolbarControls(in), QString::fromLatin1(id));
    if (!c)
        qFatal("no control %s", id);
    return *c;
}

} // namespace

// The toolbar as control descriptors, the name bound, export file names, the
// More menu's fold state and the share-code request state.
class FlowToolbarTest : public QObject {
    Q_OBJECT

private slots:
    void statusIndicatorPrecedence_data()
    {
        QTest::addColumn<FlowToolbarDensity>("density");
        QTest::addColumn<bool>("nearby");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<FlowStatusIndicator>("expected");
        using D = FlowToolbarDensity;
        using S = FlowStatusIndicator;
        QTest::newRow("regular, nothing") << D::Regular << false << false << false << S::None;
        QTest::newRow("regular, all three") << D::Regular << true << true << true << S::NearbyPill;
        QTest::newRow("compact, offline and shared") << D::Compact << false << true << true << S::OfflinePill;
        QTest::newRow("compact, nearby and offline") << D::Compact << true << true << false << S::NearbyPill;
        QTest::newRow("regular, shared only") << D::Regular << false << false << true << S::ConnectionDot;
        QTest::newRow("minimal, all three") << D::Minimal << true << true << true << S::ConnectionDot;
        QTest::newRow("minimal, nearby and offline") << D::Minimal << true << true << false << S::None;
    }
    void statusIndicatorPrecedence()
    {
        QFETCH(FlowToolbarDensity, density);
        QFETCH(bool, nearby);
        QFETCH(bool, offline);
        QFETCH(bool, shared);
        QFETCH(FlowStatusIndicator, expected);
        FlowToolbarInputs in = inputs(density);
        in.nearbySessionActive = nearby;
        in.isOffline = offline;
        in.isCollaborative = shared;
        QCOMPARE(statusIndicator(in), expected);
        QCOMPARE(controlOf(in, "status").visible, expected != FlowStatusIndicator::None);
    }

    void nearbyPillFollowsThePhase()
    {
        FlowToolbarInputs in = inputs(FlowToolbarDensity::Regular);
        in.nearbySessionActive = true;
        QCOMPARE(controlOf(in, "status").label, QStringLiteral("Nearby"));
        in.nearbyConnected = true;
        QCOMPARE(controlOf(in, "status").label, QStringLiteral("Nearby Live"));
        QCOMPARE(controlOf(in, "status").tooltip, QStringLiteral("Bluetooth only — no Wi-Fi or internet"));
    }

    void rightGroupByStateAndDensity()
    {
        // Plain flow, online, Ziri tab.
        FlowToolbarInputs in = inputs(FlowToolbarDensity::Regular);
        QVERIFY(controlOf(in, "chat").visible && controlOf(in, "ai").visible && controlOf(in, "more").visible);
        QVERIFY(controlOf(in, "avatars").visible);
        QVERIFY(!controlOf(in, "cloud").visible);
        QCOMPARE(controlOf(in, "ai").label, QStringLiteral("Ask Quillstone"));
        QCOMPARE(controlOf(in, "ai").tooltip, QStringLiteral("Toggle AI Panel"));

        in.density = FlowToolbarDensity::Compact;
        QVERIFY(controlOf(in, "ai").label.isEmpty());
        QCOMPARE(flowToolbarMetrics(in.density).avatarStripWidth, 66);
        in.density = FlowToolbarDensity::Minimal;
        QVERIFY(!controlOf(in, "avatars").visible);

        // The unread badge counts only during a nearby session on this flow.
        in.density = FlowToolbarDensity::Regular;
        in.nearbyUnreadCount = 12;
        QCOMPARE(controlOf(in, "chat").badge, 0);
        in.nearbySessionActive = true;
        QCOMPARE(controlOf(in, "chat").badge, 12);

        // Offline and nearby at once: the nearby reason wins; AI disabled.
        in.isOffline = true;
        QCOMPARE(controlOf(in, "ai").tooltip, QStringLiteral("Unavailable during a nearby Bluetooth session"));
        QVERIFY(!controlOf(in, "ai").enabled);
        QCOMPARE(controlOf(in, "ai").opacity, 0.35);
        in.nearbySessionActive = false;
        QCOMPARE(controlOf(in, "ai").tooltip, QStringLiteral("Available when online"));

        // Nearby in another window: chat disabled, AI usable.
        in.isOffline = false;
        in.nearbySessionActiveElsewhere = true;
        QVERIFY(!controlOf(in, "chat").enabled);
        QCOMPARE(controlOf(in, "chat").tooltip, QStringLiteral("Nearby is active in another Quillstone window"));
        QVERIFY(controlOf(in, "ai").enabled);
    }

    void cloudButton()
    {
        FlowToolbarInputs in = inputs(FlowToolbarDensity::Regular);
        in.activeTab = QStringLiteral("Docs");
        QVERIFY(!controlOf(in, "cloud").visible); // no account connected
        in.microsoftConnected = true;
        QVERIFY(controlOf(in, "cloud").visible);
        QCOMPARE(controlOf(in, "cloud").label, QStringLiteral("Add to Google Docs/Word"));
        QCOMPARE(controlOf(in, "cloud").tooltip, QStringLiteral("Create this document in Google Docs or Microsoft Word"));
        FlowCloudBinding binding;
        binding.provider = FlowCloudProvider::MicrosoftWord;
        binding.webURL = QStringLiteral("https://example.sharepoint.com/doc");
        in.cloudBinding = binding;
        QCOMPARE(controlOf(in, "cloud").label, QStringLiteral("Microsoft Word"));
        QCOMPARE(controlOf(in, "cloud").tooltip, QStringLiteral("Open in Microsoft Word"));
        in.density = FlowToolbarDensity::Minimal;
        QVERIFY(!controlOf(in, "cloud").visible);
        in.density = FlowToolbarDensity::Regular;
        in.activeTab = QStringLiteral("Ziri");
        QVERIFY(!controlOf(in, "cloud").visible);
    }

    void cloudButtonPressOpensOnlyHttpsLinks_data()
    {
        QTest::addColumn<QString>("webURL");
        QTest::addColumn<int>("expected");
        QTest::newRow("https") << "https://docs.google.com/document/d/1/edit" << int(CloudButtonPress::OpenLink);
        QTest::newRow("http") << "http://docs.google.com/document/d/1/edit" << int(CloudButtonPress::OpenSheet);
        QTest::newRow("file") << "file:///etc/passwd" << int(CloudButtonPress::OpenSheet);
        QTest::newRow("custom scheme") << "ms-word:ofe|u|https://x" << int(CloudButtonPress::OpenSheet);
        QTest::newRow("no host") << "https:///path" << int(CloudButtonPress::OpenSheet);
        QTest::newRow("not an address") << "::" << int(CloudButtonPress::OpenSheet);
    }
    void cloudButtonPressOpensOnlyHttpsLinks()
    {
        QFETCH(QString, webURL);
        QFETCH(int, expected);
        FlowCloudBinding binding;
        binding.webURL = webURL;
        QCOMPARE(int(cloudButtonPress(binding, false).kind), expected);
        QCOMPARE(int(cloudButtonPress(binding, true).kind), int(CloudButtonPress::Nothing));
        QCOMPARE(int(cloudButtonPress(std::nullopt, false).kind), int(CloudButtonPress::OpenSheet));
    }

    void nameField_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");
        const QString rename = QStringLiteral("Rename flow");
        const QString byRole = QStringLiteral("Your collaboration role cannot rename this flow");
        const QString byHost = QStringLiteral("The nearby host controls the Ziri name");
        QTest::newRow("owner") << false << true << int(CollabRole::Owner) << true << rename;
        QTest::newRow("editor") << false << true << int(CollabRole::Editor) << true << rename;
        QTest::newRow("viewer") << false << true << int(CollabRole::Viewer) << false << byRole;
        QTest::newRow("commenter") << false << true << int(CollabRole::Commenter) << false << byRole;
        QTest::newRow("viewer of a private flow") << false << false << int(CollabRole::Viewer) << true << rename;
        QTest::newRow("guest as owner") << true << true << int(CollabRole::Owner) << false << byHost;
        QTest::newRow("guest as viewer") << true << true << int(CollabRole::Viewer) << false << byHost;
    }
    void nameField()
    {
        QFETCH(bool, guest);
        QFETCH(bool, shared);
        QFETCH(int, role);
        QFETCH(bool, enabled);
        QFETCH(QString, tooltip);
        FlowToolbarInputs in = inputs(FlowToolbarDensity::Regular);
        in.nearbyGuestMode = guest;
        in.isCollaborative = shared;
        in.myRole = CollabRole(role);
        QCOMPARE(controlOf(in, "name").enabled, enabled);
        QCOMPARE(controlOf(in, "name").tooltip, tooltip);
    }

    void nameIsBoundedAtWholeCharacters()
    {
        QCOMPARE(FlowNameLimits::bounded(QString(600, QLatin1Char('a'))).size(), 500);
        // 2-byte characters: 250 fit.
        QCOMPARE(FlowNameLimits::bounded(QString(300, QChar(0x00E9))), QString(250, QChar(0x00E9)));
        // 499 ASCII bytes, then "e" + combining acute (3 bytes): the cluster
        // does not fit whole, so neither of its code points is kept.
        const QString cluster = QStringLiteral("e\u0301");
        const QString name = QString(499, QLatin1Char('x')) + cluster + QStringLiteral("tail");
        QCOMPARE(FlowNameLimits::bounded(name), QString(499, QLatin1Char('x')));
        // A 4-byte emoji straddling the limit is dropped whole, never split.
        const QString emoji = QString(498, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80");
        QCOMPARE(FlowNameLimits::bounded(emoji), QString(498, QLatin1Char('x')));
        const QString fits = QString(496, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80");
        QCOMPARE(FlowNameLimits::bounded(fits), fits);
    }

    void savePill()
    {
        QCOMPARE(saveStatusLabel(SaveStatus::Saving), QStringLiteral("Saving..."));
        QCOMPARE(saveStatusLabel(SaveStatus::Nearby), QStringLiteral("Nearby Live"));
        FlowToolbarInputs in = inputs(FlowToolbarDensity::Minimal);
        in.saveStatus = SaveStatus::Unsaved;
        QVERIFY(controlOf(in, "save").label.isEmpty());
        QCOMPARE(controlOf(in, "save").tooltip, QStringLiteral("Unsaved"));
        // Compact laptop display: both ends of 12...15 inches included.
        using D = FlowToolbarDensity;
        QCOMPARE(savePillInsets(D::Regular, 12.0).horizontal, 13);
        QCOMPARE(savePillInsets(D::Regular, 15.0).leadingExtra, 8);
        QCOMPARE(savePillInsets(D::Regular, 15.1).horizontal, 9);
        QCOMPARE(savePillInsets(D::Regular, 15.1).leadingExtra, 0);
        QCOMPARE(savePillInsets(D::Compact, std::nullopt).horizontal, 9);
        QCOMPARE(savePillInsets(D::Minimal, 13.0).horizontal, 7);
        // A 13.3-inch 16:10 panel (286.5 × 179 mm) counts as a laptop display;
        // an unmeasured one does not.
        QVERIFY(FlowDisplayMetrics::isCompactLaptop(FlowDisplayMetrics::diagonalInches({286.5, 179})));
        QVERIFY(!FlowDisplayMetrics::diagonalInches({0, 0}));
        QVERIFY(!FlowDisplayMetrics::diagonalInches({qInf(), 100}));
    }

    void otherCollaboratorsKeepsOrder()
    {
        const QList<PresenceUser> users = {{QStringLiteral("c"), QStringLiteral("C")},
                                           {QStringLiteral("me"), QStringLiteral("Me")},
                                           {QStringLiteral("a"), QStringLiteral("A")}};
        const auto others = otherCollaborators(users, QStringLiteral("me"));
        QCOMPARE(others.size(), 2);
        QCOMPARE(others[0].id, QStringLiteral("c"));
        QCOMPARE(others[1].id, QStringLiteral("a"));
        QCOMPARE(otherCollaborators(users, std::nullopt).size(), 3);
    }

    void safeExportFileNameExamples_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colon") << "Finals: Aff vs. Neg" << "Finals- Aff vs. Neg";
        QTest::newRow("slash and bar") << "a/b|c" << "a-b-c";
        QTest::newRow("run") << "a//b" << "a--b";
        QTest::newRow("spaces only") << "   " << "Untitled Ziri";
        QTest::newRow("empty") << "" << "Untitled Ziri";
        QTest::newRow("lone slash") << "/" << "-";
        QTest::newRow("all ten") << "/:\\?%*|\"<>" << "----------";
        QTest::newRow("tab inside") << "a\tb" << "a-b";
        QTest::newRow("line break first") << "\nName " << "-Name";
        QTest::newRow("ends trimmed") << "\u00A0 Semis \u2003" << "Semis";
        QTest::newRow("format char") << "a\u200Bb" << "a-b";
    }
    void safeExportFileNameExamples()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(safeExportFileName(name), expected);
    }

    void safeExportFileNameCutsAtGraphemes()
    {
        QCOMPARE(safeExportFileName(QString(200, QLatin1Char('x'))), QString(180, QLatin1Char('x')));
        // The 180th character is a flag: two code points, four UTF-16 units.
        const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
        const QString name = QString(179, QLatin1Char('x')) + flag + QStringLiteral("yz");
        QCOMPARE(safeExportFileName(name), QString(179, QLatin1Char('x')) + flag);
        // The cut comes after the trim, so the result may end in a space.
        const QString spaced = QString(179, QLatin1Char('x')) + QStringLiteral(" tail");
        QCOMPARE(safeExportFileName(spaced), QString(179, QLatin1Char('x')) + QLatin1Char(' '));
    }

    void moreMenuFoldState()
    {
        FlowMoreMenuState menu;
        auto ids = [&](bool nearby) {
            QStringList out;
            for (const MoreMenuRow &row : menu.rows(nearby))
                out << row.id;
            return out;
        };
        menu.toggleMenu();
        QCOMPARE(ids(false), QStringList({"save", "download", "export", "divider", "share", "print"}));
        QCOMPARE(menu.activate(QStringLiteral("export"), false), FlowMoreMenuState::Action::None);
        QVERIFY(menu.showMoreMenu);
        QCOMPARE(menu.rows(false)[2].trailingIcon, QStringLiteral("chevron.up"));
        QCOMPARE(ids(false), QStringList({"save", "download", "export", "docx", "xlsx", "divider", "share", "print"}));
        QCOMPARE(menu.rows(false)[3].leadingIndent, 12);

        // Save closes the menu but keeps the formats unfolded.
        QCOMPARE(menu.activate(QStringLiteral("save"), false), FlowMoreMenuState::Action::Save);
        QVERIFY(!menu.showMoreMenu);
        QVERIFY(menu.showExportFormats);
        // Download folds them.
        menu.toggleMenu();
        QCOMPARE(menu.activate(QStringLiteral("download"), false), FlowMoreMenuState::Action::Download);
        QVERIFY(!menu.showMoreMenu);
        QVERIFY(!menu.showExportFormats);
        QCOMPARE(menu.rows(false)[2].trailingIcon, QStringLiteral("chevron.down"));

        // A format row off screen does nothing.
        menu.toggleMenu();
        QCOMPARE(menu.activate(QStringLiteral("xlsx"), false), FlowMoreMenuState::Action::None);
        menu.activate(QStringLiteral("export"), false);
        QCOMPARE(menu.activate(QStringLiteral("xlsx"), false), FlowMoreMenuState::Action::ExportXlsx);

        // Share during a nearby session: dimmed, and a click does nothing.
        menu.toggleMenu();
        const auto share = menu.rows(true)[4];
        QCOMPARE(share.id, QStringLiteral("share"));
        QVERIFY(!share.enabled);
        QCOMPARE(share.opacity, 0.35);
        QCOMPARE(menu.activate(QStringLiteral("share"), true), FlowMoreMenuState::Action::None);
        QVERIFY(menu.showMoreMenu);
        QCOMPARE(menu.activate(QStringLiteral("share"), false), FlowMoreMenuState::Action::Share);
        // A click outside keeps the fold state.
        menu.toggleMenu();
        menu.activate(QStringLiteral("export"), false);
        menu.dismiss();
        QVERIFY(!menu.showMoreMenu);
        QVERIFY(menu.showExportFormats);
    }

    void shareCodeReplies()
    {
        struct Pending {
            QString flowID;
            FlowShareState::Completion completion;
        };
        QList<Pending> pending;
        FlowShareState state([&](const QString &id, FlowShareState::Completion c) { pending.append({id, c}); });
        SavedFlow flow;
        flow.name = QStringLiteral("Semis");
        int applied = 0;

        // During a nearby session nothing starts, not even the progress flag.
        state.generateShareCode(flow, true, [&] { ++applied; });
        QVERIFY(pending.isEmpty());
        QVERIFY(!state.isGeneratingShareCode);

        state.generateShareCode(flow, false, [&] { ++applied; });
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].flowID, flow.id.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(state.isGeneratingShareCode);
        // The reply comes from another thread and is applied on the main one.
        QThread *worker = QThread::create([c = pending[0].completion] { c(QStringLiteral("ABC123"), std::nullopt); });
        worker->start();
        worker->wait();
        delete worker;
        QVERIFY(test::waitUntil([&] { return !state.isGeneratingShareCode; }));
        QCOMPARE(state.shareCode, QStringLiteral("ABC123"));
        QCOMPARE(applied, 1);

        // A second request supersedes the first: the first reply is dropped.
        state.generateShareCode(flow, false, [&] { ++applied; });
        state.generateShareCode(flow, false, [&] { ++applied; });
        pending[1].completion(QStringLiteral("OLD"), std::nullopt);
        QCoreApplication::processEvents();
        QCOMPARE(state.shareCode, QStringLiteral("ABC123"));
        QVERIFY(state.isGeneratingShareCode);
        pending[2].completion(std::nullopt, std::nullopt);
        QVERIFY(test::waitUntil([&] { return state.showShareError; }));
        QCOMPARE(state.shareErrorMessage, QStringLiteral("Failed to generate share code"));

        // A reply for a flow no longer open changes nothing.
        state.showShareError = false;
        state.generateShareCode(flow, false, [&] { ++applied; });
        state.setFlowID(QUuid::createUuid());
        QVERIFY(!state.isGeneratingShareCode);
        pending[3].completion(std::nullopt, QStringLiteral("Session expired"));
        QCoreApplication::processEvents();
        QVERIFY(!state.showShareError);
        QCOMPARE(applied, 1);

        // The server's error text is shown as it came.
        SavedFlow other;
        other.id = QUuid::createUuid();
        state.generateShareCode(other, false, {});
        pending[4].completion(std::nullopt, QStringLiteral("Flow not found"));
        QVERIFY(test::waitUntil([&] { return state.showShareError; }));
        QCOMPARE(state.shareErrorMessage, QStringLiteral("Flow not found"));
    }

    void sharingFieldsAndDialogMode()
    {
        SavedFlow flow;
        FlowSharingFields::after(flow).applyTo(flow);
        QVERIFY(flow.isShared);
        QCOMPARE(flow.accessType, QStringLiteral("owned"));
        flow.accessType = QStringLiteral("shared");
        FlowSharingFields::after(flow).applyTo(flow);
        QCOMPARE(flow.accessType, QStringLiteral("shared"));

        FlowShareState state([](const QString &, FlowShareState::Completion) {});
        QCOMPARE(state.dialogMode(false), FlowShareConnectionMode::Online);
        QCOMPARE(state.dialogMode(true), FlowShareConnectionMode::Offline);
        state.openOffline(true, std::nullopt);
        QCOMPARE(state.shareModalOfflineAction, OfflineShareAction::Join);
        QVERIFY(state.shareModalOfflineCode.isEmpty());
        QVERIFY(state.showShareModal);
        state.openOffline(false, QStringLiteral("4821"));
        QCOMPARE(state.shareModalOfflineAction, OfflineShareAction::Share);
        QCOMPARE(state.shareModalOfflineCode, QStringLiteral("4821"));
        // Once offline, later openings stay offline.
        QCOMPARE(state.dialogMode(false), FlowShareConnectionMode::Offline);
    }
};

QTEST_MAIN(FlowToolbarTest)
#include "tst_flowtoolbar.moc"
