// The research connectors' gating and pages, the brand marks' geometry and
// drawing, and the calendar's shared pieces.
#include "dashboard/BrandGlyphs.h"
#include "dashboard/CalendarPageState.h"
#include "dashboard/ResearchConnectorGate.h"
#include "dashboard/views/CalendarPage.h"
#include "dashboard/views/ConnectorUnavailablePage.h"
#include "platform/ThemeManager.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qs;

namespace {

std::optional<UserProfile> profile(std::optional<bool> tabroom, std::optional<bool> opencaselist)
{
    UserProfile p;
    p.tabroomEnabled = tabroom;
    p.opencaselistEnabled = opencaselist;
    return p;
}

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

int whitePixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() > 240)
                ++count;
    return count;
}

} // namespace

class DashboardMarksTest : public QObject {
    Q_OBJECT

private slots:
    void connectorGating_data()
    {
        QTest::addColumn<std::optional<UserProfile>>("who");
        QTest::addColumn<QStringList>("gated");
        const QStringList none;
        QTest::newRow("no profile") << std::optional<UserProfile>() << none;
        QTest::newRow("switches left out") << profile(std::nullopt, std::nullopt) << none;
        QTest::newRow("both on") << profile(true, true) << none;
        QTest::newRow("tabroom off") << profile(false, std::nullopt)
                                     << QStringList{"YourRounds", "Tabroom", "VizizoVora"};
        QTest::newRow("opencaselist off") << profile(true, false) << QStringList{"OpenCaselist"};
    }
    void connectorGating()
    {
        QFETCH(std::optional<UserProfile>, who);
        QFETCH(QStringList, gated);
        QStringList shown;
        for (const QString &page : {"Home", "OpenCaselist", "YourRounds", "Tabroom", "VizizoVora", "Library"}) {
            if (dashboard::connectorPageFor(page, who))
                shown << page;
        }
        QCOMPARE(shown, gated);
    }

    void connectorPagesCarryTheirOwnContent()
    {
        const auto off = profile(false, false);
        const auto rounds = *dashboard::connectorPageFor(QStringLiteral("YourRounds"), off);
        const auto tabroom = *dashboard::connectorPageFor(QStringLiteral("Tabroom"), off);
        const auto ocl = *dashboard::connectorPageFor(QStringLiteral("OpenCaselist"), off);
        const auto vv = *dashboard::connectorPageFor(QStringLiteral("VizizoVora"), off);
        QCOMPARE(rounds.blurb, tabroom.blurb);
        QCOMPARE(rounds.title, QStringLiteral("Round Scouting"));
        QCOMPARE(tabroom.title, QStringLiteral("Tabroom"));
        QVERIFY(rounds.features.first().text != tabroom.features.first().text);
        QCOMPARE(ocl.features.size(), 2);
        QCOMPARE(rounds.features.size(), 3);
        QCOMPARE(vv.features.size(), 3);
        QCOMPARE(vv.brand, std::optional<ConnectorBrand>(ConnectorBrand::vizizovora));
        QCOMPARE(vv.blurb, QStringLiteral("Vizizo Vora is free on every plan, but connected research is turned off "
                                          "for this account."));

        // The page shows its texts verbatim, and its button reloads once per click.
        int reloads = 0;
        ConnectorUnavailablePage page(ocl, [&reloads] { ++reloads; });
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.card()->width(), 500);
        page.checkAccessButton()->click();
        page.checkAccessButton()->click();
        QCOMPARE(reloads, 2);
        // Narrower than the card: the card takes the whole width.
        page.resize(420, 700);
        QCoreApplication::processEvents();
        QVERIFY(page.card()->width() <= 420);
    }

    void figureGeometry()
    {
        const QPainterPath path = brand::nsdaFigurePath(QRectF(10, 20, 100, 50));
        QCOMPARE(path.elementCount(), 5 * 5); // five closed quadrilaterals
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(10 + 40, 20 + 20));
        QCOMPARE(path.fillRule(), Qt::WindingFill);
        QCOMPARE(brand::figureMarkSquare(QRectF(0, 0, 40, 20)), QRectF(0, 0, 20, 20));
        QCOMPARE(brand::figureHeadRect(QPointF(0, 0), 100), QRectF(32, 6, 20, 20));
        QCOMPARE(brand::badgeCornerRadius(100, std::nullopt), 24.0);
        QCOMPARE(brand::badgeCornerRadius(100, 0.0), 0.0);
        QCOMPARE(brand::glyphStrokeWidth(10), 1.2);
        QCOMPARE(brand::glyphStrokeWidth(20), 1.8);
        QCOMPARE(brand::brandGlyphExtent(brand::Brand::tabroom, 13), 17.55);
        QCOMPARE(brand::brandGlyphExtent(brand::Brand::opencaselist, 13), 18.2);
        QCOMPARE(brand::brandGlyphExtent(brand::Brand::vizizovora, 13), 17.55);
        QVERIFY(brand::nsdaBadgeShowsName(64));
        QVERIFY(!brand::nsdaBadgeShowsName(63.9));
    }

    void brandNamesAreExact()
    {
        QCOMPARE(brand::brandForIcon(QStringLiteral("brand.tabroom")), brand::Brand::tabroom);
        QCOMPARE(brand::brandForIcon(QStringLiteral("brand.opencaselist")), brand::Brand::opencaselist);
        QCOMPARE(brand::brandForIcon(QStringLiteral("brand.vizizovora")), brand::Brand::vizizovora);
        for (const QString &other : {"Brand.Tabroom", " brand.tabroom", "brand.tabroom ", "brand.nsda", "globe"})
            QCOMPARE(brand::brandForIcon(other), brand::Brand::none);
    }

    void tabroomMarkKeepsItsTonesUnlessMonochrome()
    {
        // The head's centre sits at (0.42 s, 0.16 s) of the mark's square.
        const qreal s = 13 * 1.35;
        const QPointF centre(50, 50);
        const QPoint head = (centre - QPointF(s / 2, s / 2) + QPointF(0.42 * s, 0.16 * s)).toPoint();
        QImage twoTone = canvas(100, 100);
        {
            QPainter p(&twoTone);
            brand::paintBrandGlyph(p, centre, QStringLiteral("brand.tabroom"), 13, Qt::blue, false);
        }
        QVERIFY(near(QColor(twoTone.pixel(head)), brand::BrandMark::nsdaOrange()));
        QImage mono = canvas(100, 100);
        {
            QPainter p(&mono);
            brand::paintBrandGlyph(p, centre, QStringLiteral("brand.tabroom"), 13, Qt::blue, true);
        }
        QVERIFY(near(QColor(mono.pixel(head)), QColor(Qt::blue)));
    }

    void nsdaBadgeNamesTheAssociationFrom64()
    {
        for (const qreal size : {64.0, 63.9}) {
            QImage image = canvas(80, 80);
            {
                QPainter p(&image);
                brand::paintNSDALogoBadge(p, QRectF(0, 0, size, size));
            }
            const int white = whitePixels(image, QRect(int(size * 0.5), int(size * 0.2), int(size * 0.4), int(size * 0.6)));
            QCOMPARE(white > 0, size >= 64);
        }
    }

    void jewelPairsKeepTheirFirstAccent()
    {
        QColor accent(200, 30, 30);
        ThemeManager::setUserAccentProvider([&accent] {
            return ThemeManager::UserAccent{accent, accent.lighter(180), accent, accent, accent};
        });
        const QList<calendar::JewelPair> pairs = calendar::pageJewelPairs();
        QCOMPARE(pairs.size(), 4);
        QCOMPARE(pairs.first().tint, QColor(200, 30, 30));
        accent = QColor(20, 120, 40);
        QCOMPARE(calendar::pageJewelPairs().first().tint, QColor(200, 30, 30));
        QCOMPARE(calendar::buildJewelPairs().first().tint, QColor(20, 120, 40));

        // The month dot reads the accent when drawn, and the whole 16 × 22 takes clicks.
        MonthNavDot dot;
        QCOMPARE(dot.size(), QSize(16, 22));
        QImage image = dot.grab().toImage();
        QVERIFY(near(QColor(image.pixel(8, 11)), QColor(20, 120, 40)));
        int clicks = 0;
        QObject::connect(&dot, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        QTest::mouseClick(&dot, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseClick(&dot, Qt::LeftButton, {}, QPoint(15, 21));
        QCOMPARE(clicks, 2);
        ThemeManager::setUserAccentProvider({});
    }

    void calendarPageStartsFresh()
    {
        auto page = std::make_unique<CalendarPage>([] {});
        page->moveMonth(2);
        page->setScope(CalendarPageState::CalScope::team);
        QCOMPARE(page->state().monthOffset, 2);
        page = std::make_unique<CalendarPage>([] {});
        QCOMPARE(page->state().monthOffset, 0);
        QCOMPARE(page->state().scope, CalendarPageState::CalScope::personal);
        QVERIFY(!page->state().showNewEditor && !page->state().editorEventId && !page->state().calendarError);
        QCOMPARE(AddDateButton(calendar::kAddTeamDateTitle).text(), QStringLiteral("Add team date"));
    }
};

QTEST_MAIN(DashboardMarksTest)
#include "tst_dashboardmarks.moc"
