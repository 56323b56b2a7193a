// The duel's effects: the discard flight's frames, the impact flash and its frame loop, the card
// aura's size rule and the battlefield plate's content fitting.
#include "app/core/assets.h"
#include "app/duel/arena.h"
#include "app/duel/effects.h"
#include "app/duel/game_view.h"
#include "app/kit/ui.h"

#include <QAccessible>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using duel::Json;

// An object that records its steps.
class RecordingGame final : public duel::GameObject
{
public:
    QCoro::Task<> onLoad() override
    {
        ++loads;
        co_return;
    }
    void update(double dt) override
    {
        steps.append(dt);
        remaining -= dt;
    }
    void render(QPainter &) override {}
    bool animating() const override { return remaining > 0; }

    QList<double> steps;
    double remaining = 1;
    int loads = 0;
};

// A flash picture of opaque white.
QImage whiteSquare()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

int alphaAt(duel::DuelGame &game, QSize viewport, QPoint point)
{
    game.setViewportSize(viewport);
    QImage canvas(viewport.isEmpty() ? QSize(1, 1) : viewport, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    game.render(painter);
    painter.end();
    return qAlpha(canvas.pixel(point));
}

int maxAlpha(const QImage &image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

Json state(const char *matchId, int epoch)
{
    return Json{{"match_id", matchId}, {"epoch", epoch}};
}

Json pendingWithDiscard(int round)
{
    return Json{{"round", round},
                {"self_discard", {{"id", "c9"}, {"type", "spell"}, {"schools", {"water"}}}}};
}

} // namespace

class TestDuelEffects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flightFrames_data()
    {
        QTest::addColumn<qreal>("v");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QMarginsF>("insets");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QPointF>("topLeft");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("angle");
        const QSizeF area(1000, 800);
        QTest::newRow("first 48 % hidden")
            << 0.47 << area << QMarginsF() << false << QPointF() << 0.0 << 1.0 << 0.0;
        QTest::newRow("starts centred on 0.45, 0.58")
            << 0.48 << area << QMarginsF() << true << QPointF(450 - 52, 464 - 75) << 1.0 << 1.0
            << 0.0;
        QTest::newRow("ends inside the insets, small and faded")
            << 0.9 << area << QMarginsF(0, 0, 20, 30) << true
            << QPointF(1000 - 20 - 116, 800 - 30 - 160) << 0.0 << 0.35 << 0.22;
        QTest::newRow("stays at the end after 0.9")
            << 1.0 << area << QMarginsF() << true << QPointF(1000 - 116, 800 - 160) << 0.0 << 0.35
            << 0.22;
        QTest::newRow("insets larger than the space end at 0")
            << 0.9 << QSizeF(100, 120) << QMarginsF(0, 0, 400, 400) << true << QPointF(0, 0) << 0.0
            << 0.35 << 0.22;
    }
    void flightFrames()
    {
        QFETCH(qreal, v);
        QFETCH(QSizeF, area);
        QFETCH(QMarginsF, insets);
        const duel::FlightFrame frame = duel::discardFlightFrame(v, area, insets);
        QTEST(frame.visible, "visible");
        if (!frame.visible)
            return;
        QFETCH(QPointF, topLeft);
        QVERIFY2(std::abs(frame.topLeft.x() - topLeft.x()) < 1e-6
                     && std::abs(frame.topLeft.y() - topLeft.y()) < 1e-6,
                 qPrintable(QStringLiteral("%1,%2").arg(frame.topLeft.x()).arg(frame.topLeft.y())));
        QFETCH(qreal, opacity);
        QFETCH(qreal, scale);
        QFETCH(qreal, angle);
        QVERIFY(std::abs(frame.opacity - opacity) < 1e-9);
        QVERIFY(std::abs(frame.scale - scale) < 1e-9);
        QVERIFY(std::abs(frame.angle - angle) < 1e-9);
    }

    void flightFadesOnlyLateAndShrinksTowardsTheCorner()
    {
        const QSizeF area(1000, 800);
        // The fade is taken of the move's progress: fully opaque until p = 0.72 (v ~ 0.7824).
        QCOMPARE(duel::discardFlightFrame(0.78, area).opacity, 1.0);
        QVERIFY(duel::discardFlightFrame(0.85, area).opacity < 1.0);
        QVERIFY(duel::discardFlightFrame(0.85, area).opacity > 0.0);
        // The ease starts slowly and reaches its ends exactly.
        QCOMPARE(duel::easeInCubic(0), 0.0);
        QCOMPARE(duel::easeInCubic(1), 1.0);
        QVERIFY(duel::easeInCubic(0.5) < 0.2);
        QVERIFY(duel::easeInCubic(0.25) < duel::easeInCubic(0.5));
        // Scaled about its bottom-right corner: at the start that corner is where the box's is.
        const duel::FlightFrame start = duel::discardFlightFrame(0.48, area);
        QCOMPARE(start.transform().map(QPointF(104, 150)), start.topLeft + QPointF(104, 150));
        // At the end the box is a 0.35 copy turned by 0.22 rad about the unscaled box's centre.
        const duel::FlightFrame end = duel::discardFlightFrame(0.9, area);
        const QPointF centre = end.topLeft + QPointF(52, 75);
        const QPointF corner = end.transform().map(QPointF(104, 150));
        const QPointF offset = end.topLeft + QPointF(104, 150) - centre;
        const QPointF turned(offset.x() * std::cos(0.22) - offset.y() * std::sin(0.22),
                             offset.x() * std::sin(0.22) + offset.y() * std::cos(0.22));
        QVERIFY((corner - (centre + turned)).manhattanLength() < 1e-6);
    }

    void flashFollowsTheRevealAndFades()
    {
        duel::DuelGame game;
        game.impactImage = whiteSquare();
        const QSize viewport(400, 300);
        const QPoint centre(200, 138);
        // Nothing before the first reveal.
        QCOMPARE(alphaAt(game, viewport, centre), 0);
        QVERIFY(!game.animating());
        game.reveal(1, false);
        QVERIFY(game.animating());
        QVERIFY(std::abs(alphaAt(game, viewport, centre) - 0.75 * 255) <= 2);
        const auto flash = game.flash();
        QVERIFY(flash.has_value());
        QCOMPARE(flash->square.width(), 300 * 0.3);
        // Halfway: larger and fainter.
        game.update(1.3);
        QCOMPARE(game.flash()->square.width(), 300 * (0.3 + 0.11));
        QVERIFY(std::abs(alphaAt(game, viewport, centre) - 0.375 * 255) <= 2);
        // The same round again does not start it over.
        game.reveal(1, false);
        QCOMPARE(game.elapsed, 1.3);
        game.update(1.31);
        QCOMPARE(alphaAt(game, viewport, centre), 0);
        QVERIFY(!game.animating());
        // A zero-width viewport draws nothing.
        game.reveal(2, false);
        QVERIFY(game.flash().has_value());
        game.setViewportSize(QSizeF(0, 300));
        QVERIFY(!game.flash().has_value());
    }

    void reducedMotionIsTakenOnlyWithANewRound()
    {
        duel::DuelGame game;
        game.impactImage = whiteSquare();
        game.setViewportSize(QSizeF(400, 300));
        game.reveal(3, true);
        QVERIFY(!game.flash().has_value());
        // The setting turning off during that reveal does not bring the flash back...
        game.reveal(3, false);
        QVERIFY(!game.flash().has_value());
        // ... and turning on during a flash does not stop it.
        game.reveal(4, false);
        game.update(0.5);
        game.reveal(4, true);
        QVERIFY(game.flash().has_value());
        // A new round takes the new flag.
        game.reveal(5, true);
        QVERIFY(!game.flash().has_value());
    }

    void flashIsKeyedByMatchAndEpoch()
    {
        duel::DuelGame game;
        game.impactImage = whiteSquare();
        game.setViewportSize(QSizeF(400, 300));
        const Json pending{{"round", 3}};
        game.reveal(duel::revealKey(state("m1", 1), pending), false);
        game.update(3);
        QVERIFY(!game.flash().has_value());
        game.reveal(duel::revealKey(state("m1", 1), pending), false);
        QVERIFY(!game.flash().has_value());
        // Round 3 of a new epoch, or of a rematch, flashes again.
        game.reveal(duel::revealKey(state("m1", 2), pending), false);
        QVERIFY(game.flash().has_value());
        game.update(3);
        game.reveal(duel::revealKey(state("m2", 2), pending), false);
        QVERIFY(game.flash().has_value());
        QCOMPARE(game.round, 3);
    }

    void impactPictureLoadsOnceAndAMissingOneIsNoError()
    {
        {
            duel::GameImageCache cache;
            duel::DuelGame first(cache);
            duel::DuelGame second(cache);
            QCoro::waitFor(first.onLoad());
            QCoro::waitFor(second.onLoad());
            QVERIFY(first.impactImage.has_value());
            QVERIFY(!first.impactImage->isNull());
            QCOMPARE(cache.started(), 1);
        }
        QTemporaryDir empty;
        ui::images().setAssetDir(empty.path());
        const auto restore = qScopeGuard([] { ui::images().setAssetDir(ui::defaultAssetDir()); });
        duel::GameImageCache cache;
        duel::DuelGame game(cache);
        QCoro::waitFor(game.onLoad());
        QVERIFY(!game.impactImage.has_value());
        game.reveal(1, false);
        game.setViewportSize(QSizeF(400, 300));
        QVERIFY(!game.flash().has_value());
        QVERIFY(!game.animating());
    }

    void viewAdvancesInCappedStepsAndLoadsOnce()
    {
        auto game = std::make_shared<RecordingGame>();
        {
            duel::GameView view(game);
            view.resize(300, 200);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.show();
            QTRY_COMPARE(game->loads, 1);
            QCOMPARE(game->viewportSize(), QSizeF(300, 200));
            QVERIFY(view.ticking());
            game->steps.clear();
            // A stall of 0.1 s advances by 0.1 s in steps of at most 1/30 s.
            view.advance(0.1);
            QCOMPARE(game->steps.size(), 3);
            double total = 0;
            for (double step : game->steps) {
                QVERIFY(step <= duel::GameView::maxStep + 1e-12);
                total += step;
            }
            QVERIFY(std::abs(total - 0.1) < 1e-9);
            // A long stall catches up at most maxCatchUp.
            game->steps.clear();
            view.advance(5);
            total = 0;
            for (double step : game->steps)
                total += step;
            QVERIFY(std::abs(total - duel::GameView::maxCatchUp) < 1e-9);
            // Once the object stops animating, the ticks stop.
            game->remaining = 0;
            QTRY_VERIFY(!view.ticking());
        }
        // A second view of the same object does not load it again; the real clock drives it.
        game->remaining = 10;
        duel::GameView again(game);
        again.setAttribute(Qt::WA_DontShowOnScreen);
        again.show();
        QTRY_VERIFY(game->steps.size() >= 3);
        QCOMPARE(game->loads, 1);
        // Time spent hidden does not count: the first frame after showing again advances by about
        // one frame, not by the 400 ms away (which would be the whole catch-up of 0.25 s).
        again.hide();
        QTest::qWait(400);
        game->steps.clear();
        again.show();
        QTRY_VERIFY(!game->steps.isEmpty());
        double first = 0;
        for (double step : game->steps)
            first += step;
        QVERIFY2(first < 0.2, qPrintable(QString::number(first)));
    }

    void auraGlowsFromSixtyPixels()
    {
        for (const qreal width : {59.9, 60.0}) {
            const int m = duel::aura::margin();
            QImage canvas(QSize(int(width) + 2 * m + 4, 120 + 2 * m + 4),
                          QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            duel::aura::paint(painter, QRectF(m + 2, m + 2, width, 120));
            painter.end();
            // Just outside the card's left edge, halfway down.
            const int alpha = qAlpha(canvas.pixel(m - 2, m + 62));
            if (width < 60)
                QCOMPARE(alpha, 0);
            else
                QVERIFY2(alpha > 0, "the glow spreads past the card");
        }
        duel::CardAura small(new QLabel, 59.9);
        duel::CardAura large(new QLabel, 60);
        QVERIFY(!small.glows());
        QVERIFY(large.glows());
        large.setCardGeometry(QRect(100, 100, 60, 90));
        QCOMPARE(large.cardGeometry(), QRect(100, 100, 60, 90));
        QCOMPARE(large.child()->geometry().size(), QSize(60, 90));
    }

    void painterRepaintsOnlyOnAFlagChange()
    {
        QVERIFY(!duel::ArenaRune{true}.shouldRepaint(duel::ArenaRune{true}));
        QVERIFY(duel::ArenaRune{true}.shouldRepaint(duel::ArenaRune{false}));
        QVERIFY(duel::ArenaDiamond{false}.shouldRepaint(duel::ArenaDiamond{true}));
        // Active is brighter.
        const QImage dim = duel::runePixmap(QSize(300, 160), false).toImage();
        const QImage lit = duel::runePixmap(QSize(300, 160), true).toImage();
        QVERIFY(maxAlpha(lit) > 0);
        QVERIFY(dim != lit);
        QVERIFY(maxAlpha(duel::diamondPixmap(40, false).toImage()) > 0);
    }

    void plateFitsItsContent()
    {
        auto *content = new QWidget;
        content->setMinimumSize(10, 10);
        QWidget tallContent;
        duel::ArenaPlate plate(content);
        plate.setAttribute(Qt::WA_DontShowOnScreen);
        plate.resize(400, 200);
        plate.show();
        // A content of 60 in a space of 188: its own height, centred, full inner width.
        content->setFixedHeight(60);
        plate.relayout();
        QCOMPARE(plate.size(), QSize(400, 200));
        QCOMPARE(plate.contentScale(), 1.0);
        QCOMPARE(content->geometry(), QRect(23, 6 + 64, 354, 60));
        // Taller than the space: drawn scaled down.
        content->setFixedHeight(376);
        plate.relayout();
        QCOMPARE(plate.contentScale(), 0.5);
        QVERIFY(!plate.grab().isNull());
        plate.setActive(true);
        QVERIFY(plate.isActive());
    }

    void discardOverlayIsKeyedByTheReveal()
    {
        ui::CardContext context{[](const QString &key, const i18n::Params &) { return key; },
                                nullptr, ui::fixedDecks({})};
        duel::DiscardOverlay overlay(context);
        overlay.setAttribute(Qt::WA_DontShowOnScreen);
        overlay.resize(800, 600);
        overlay.show();
        overlay.setReveal(state("m1", 2), pendingWithDiscard(4));
        QCOMPARE(overlay.key(), QStringLiteral("discard-m1-2-4"));
        QCOMPARE(overlay.objectName(), QStringLiteral("discard-flight-4"));
        QVERIFY(overlay.accessibleName().startsWith(QStringLiteral("unplayed_discard: ")));
        overlay.freezeAt(2000);
        QVERIFY(std::abs(overlay.value() - 2000.0 / 2600) < 1e-9);
        QVERIFY(overlay.frame().visible);
        // Painted where the frame says: the box's middle is opaque halfway.
        overlay.freezeAt(1300);
        const duel::FlightFrame frame = overlay.frame();
        const QPoint middle = frame.transform().map(QPointF(52, 60)).toPoint();
        QVERIFY(qAlpha(overlay.grab().toImage().pixel(middle)) > 200);
        // The same reveal again keeps the flight where it is; a new epoch starts it over.
        overlay.setReveal(state("m1", 2), pendingWithDiscard(4));
        QVERIFY(std::abs(overlay.value() - 0.5) < 1e-9);
        overlay.setReveal(state("m1", 3), pendingWithDiscard(4));
        QCOMPARE(overlay.key(), QStringLiteral("discard-m1-3-4"));
        QVERIFY(overlay.value() < 0.1);
        // A discard that is not a map flies nothing.
        overlay.setReveal(state("m1", 3), Json{{"round", 5}, {"self_discard", "c1"}});
        QVERIFY(overlay.key().isEmpty());
        QVERIFY(!overlay.frame().visible);
    }
};

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
    TestDuelEffects effects;
    return QTest::qExec(&effects, argc, argv);
}

#include "tst_duel_effects.moc"
