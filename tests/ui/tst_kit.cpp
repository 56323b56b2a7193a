// The kit's geometry and choices (nine-slice, buttons, frames, backgrounds, glyphs, picture
// paths), the dialog host and the action gate.
#include "app/core/assets.h"
#include "app/kit/scroll_bar.h"
#include "app/kit/ui.h"

#include <QAccessible>
#include <QApplication>
#include <QCoroTask>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the translations by returning the key in brackets, so "play_label" becomes
// "[play_label]". A test can then see which key was looked up, and that it went through the lookup
// at all, without loading any texts.
QString keyText(const QString &key, const i18n::Params &)
{
    return QLatin1Char('[') + key + QLatin1Char(']');
}

// A window with one page, as the root view has it.
struct Window
{
    QWidget window;
    // A child of the window above, which deletes it, so there is no delete here. The window has to
    // be declared first because this initialiser takes its address.
    QWidget *page = new QWidget(&window);
    Window()
    {
        window.resize(800, 600);
        // There is no layout in the window, so the page gets its size by hand. It is added before
        // the window is shown and therefore becomes visible along with it.
        page->setGeometry(window.rect());
        window.show();
    }
    ui::DialogHost &host() { return ui::DialogHost::of(&window); }
};

// Whether target is reachable from root through the accessibility tree, every node on the way
// visible to assistive technology.
bool reachable(QAccessibleInterface *root, QObject *target)
{
    // An invisible node cuts off everything below it, even if the target further down is visible
    // itself. The null check also covers a child index for which the interface returns nothing.
    if (!root || root->state().invisible)
        return false;
    if (root->object() == target)
        return true;
    for (int index = 0; index < root->childCount(); ++index) {
        if (reachable(root->child(index), target))
            return true;
    }
    return false;
}

QString titleOf(ui::DialogLayer *layer)
{
    // Only explanation dialogs have this label, so other layers give an empty string and the
    // comparison fails with a readable message instead of a crash.
    auto *title = layer->findChild<ui::TextLabel *>(QStringLiteral("explanation-title"));
    return title ? title->text() : QString();
}

} // namespace

class TestUiKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nineSliceBordersFollowTheDivisor_data()
    {
        QTest::addColumn<qreal>("divisor");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("topLeft");
        QTest::addColumn<QRectF>("centre");
        // Source 100x60 with the centre (20, 10)-(80, 50): borders 20/20 by 10/10 source pixels.
        QTest::newRow("divisor 1") << 1.0 << QRectF(0, 0, 200, 100) << QRectF(0, 0, 20, 10)
                                   << QRectF(QPointF(20, 10), QPointF(180, 90));
        // The target starts at (10, 10), so this row also catches an offset that gets lost. The
        // borders are halved to 10 and 5, which puts the right edge of the centre at 210 - 10 =
        // 200 and its bottom at 110 - 5 = 105.
        QTest::newRow("divisor 2") << 2.0 << QRectF(10, 10, 200, 100) << QRectF(10, 10, 10, 5)
                                   << QRectF(QPointF(20, 15), QPointF(200, 105));
        QTest::newRow("fractional borders")
            << 3.0 << QRectF(0, 0, 90, 60) << QRectF(0, 0, 20 / 3.0, 10 / 3.0)
            << QRectF(QPointF(20 / 3.0, 10 / 3.0), QPointF(90 - 20 / 3.0, 60 - 10 / 3.0));
        // Two borders of 20 do not fit into a width of 20, so they shrink to 10 each and leave no
        // centre, which the null rectangle stands for. The height has room enough, so the top
        // border keeps its 10: each direction shrinks on its own.
        QTest::newRow("target narrower than its borders")
            << 1.0 << QRectF(0, 0, 20, 100) << QRectF(0, 0, 10, 10) << QRectF();
    }

    void nineSliceBordersFollowTheDivisor()
    {
        QFETCH(qreal, divisor);
        QFETCH(QRectF, target);
        QFETCH(QRectF, topLeft);
        QFETCH(QRectF, centre);
        const QRectF centreSource(QPointF(20, 10), QPointF(80, 50));
        const QList<ui::SlicePiece> pieces =
            ui::nineSlicePieces(QSizeF(100, 60), centreSource, divisor, target);
        QVERIFY(!pieces.isEmpty());
        // The top-left corner has to come first in the list. Its source part never depends on the
        // divisor, which changes only the size it is drawn at.
        QCOMPARE(pieces.first().source, QRectF(0, 0, 20, 10));
        // qFuzzyCompare works relative to the values and is of no use near zero. The borders in
        // the table are all above 3, so it fits here, while the edges of the centre use a fixed
        // tolerance.
        QVERIFY(qFuzzyCompare(pieces.first().target.width(), topLeft.width()));
        QVERIFY(qFuzzyCompare(pieces.first().target.height(), topLeft.height()));
        QCOMPARE(pieces.first().target.topLeft(), topLeft.topLeft());
        // The centre is looked up by its source rectangle and not by its position in the list,
        // because its place there is not fixed and it may be missing altogether.
        const auto middle =
            std::find_if(pieces.cbegin(), pieces.cend(),
                         [&](const ui::SlicePiece &piece) { return piece.source == centreSource; });
        if (centre.isNull()) {
            // With no room for a centre, leaving the piece out and returning it without a width
            // are both accepted.
            QVERIFY(middle == pieces.cend() || middle->target.width() <= 0);
        } else {
            QVERIFY(middle != pieces.cend());
            QVERIFY(qAbs(middle->target.left() - centre.left()) < 1e-9);
            QVERIFY(qAbs(middle->target.right() - centre.right()) < 1e-9);
            QVERIFY(qAbs(middle->target.bottom() - centre.bottom()) < 1e-9);
        }
        // The pieces tile the target exactly.
        qreal area = 0;
        // A gap between pieces would lower the sum and an overlap would raise it. The tolerance is
        // there for the row with divisor 3, whose borders are thirds that cannot be stored
        // exactly.
        for (const ui::SlicePiece &piece : pieces)
            area += piece.target.width() * piece.target.height();
        QVERIFY(qAbs(area - target.width() * target.height()) < 1e-6);
    }

    void nineSlicePaintsCornersUnstretched()
    {
        // A 30x30 source of nine coloured 10x10 cells.
        QImage source(30, 30, QImage::Format_RGB32);
        // The first index is the row and the second the column. Each colour carries a full alpha
        // byte because pixel() reports an RGB32 image as opaque, and the comparison covers all
        // four bytes.
        const QRgb colours[3][3] = {{0xffff0000, 0xff00ff00, 0xff0000ff},
                                    {0xffffff00, 0xff00ffff, 0xffff00ff},
                                    {0xff808080, 0xff404040, 0xffffffff}};
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                source.setPixel(x, y, colours[y / 10][x / 10]);
        QImage target(100, 100, QImage::Format_RGB32);
        target.fill(Qt::black);
        {
            // The inner block ends the painter before the target is read, so all drawing is
            // finished when the pixels are compared.
            QPainter painter(&target);
            ui::drawNineSlice(painter, QRectF(0, 0, 100, 100), QPixmap::fromImage(source),
                              QRectF(10, 10, 10, 10), 2);
        }
        QCOMPARE(target.pixel(2, 2), colours[0][0]);
        QCOMPARE(target.pixel(97, 2), colours[0][2]);
        QCOMPARE(target.pixel(2, 97), colours[2][0]);
        QCOMPARE(target.pixel(50, 50), colours[1][1]);
        // The two points on the edges at divisor 2 check the 5 pixel border from both sides: row 2
        // lies within it, and column 8 lies beyond it. At divisor 1 the border would be 10 wide
        // and column 8 would still show the left cell.
        QCOMPARE(target.pixel(50, 2), colours[0][1]);
        QCOMPARE(target.pixel(8, 50), colours[1][1]); // the border is 5 wide at divisor 2
    }

    void buttonOptionsResolveToArtAndSizes_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("parchment");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<qreal>("divisor");
        QTest::addColumn<qreal>("minHeight");
        QTest::addColumn<qreal>("fontSize");
        QTest::addColumn<bool>("darkText");
        QTest::newRow("secondary") << false << false << false << ui::chrome::buttonSecondary << 4.0
                                   << 68.0 << 28.0 << false;
        QTest::newRow("secondary compact") << false << false << true << ui::chrome::buttonSecondary
                                           << 4.0 << 52.0 << 22.0 << false;
        QTest::newRow("primary") << true << false << false << ui::chrome::buttonPrimary << 2.8
                                 << 88.0 << 38.0 << false;
        QTest::newRow("primary compact")
            << true << false << true << ui::chrome::buttonPrimary << 4.0 << 56.0 << 27.0 << false;
        QTest::newRow("parchment")
            << false << true << false << ui::chrome::parchment << 4.0 << 68.0 << 28.0 << true;
        // Parchment brings its own divisor of 4 along with the picture and the dark text, in place
        // of the 2.8 that goes with the primary art. Just the height of 88 and the font of 38 come
        // from primary.
        QTest::newRow("parchment wins the art, primary the sizes")
            << true << true << false << ui::chrome::parchment << 4.0 << 88.0 << 38.0 << true;
    }

    void buttonOptionsResolveToArtAndSizes()
    {
        QFETCH(bool, primary);
        QFETCH(bool, parchment);
        QFETCH(bool, compact);
        ui::ButtonOptions options;
        options.primary = primary;
        options.parchment = parchment;
        options.compact = compact;
        const ui::ButtonStyle style = ui::buttonStyle(options);
        // QTEST compares the value with the column of that name in the current row, so these
        // columns need no QFETCH of their own.
        QTEST(style.picture, "picture");
        QTEST(style.divisor, "divisor");
        QTEST(style.minHeight, "minHeight");
        QTEST(style.fontSize, "fontSize");
        QTEST(style.textColour == ui::palette::darkInk, "darkText");
    }

    void playArrowIsOneTrailingMark()
    {
        ui::ButtonOptions options;
        options.icon = QStringLiteral("play_arrow");
        // The icon name alone already gives the trailing mark. Setting trailingArrow as well must
        // neither add a second one nor bring the icon back at the front.
        for (const bool trailing : {false, true}) {
            options.trailingArrow = trailing;
            const ui::ButtonStyle style = ui::buttonStyle(options);
            QVERIFY(!style.leadingGlyph);
            QCOMPARE(style.trailing, ui::TrailingMark::PlayGlyph);
        }
        // The options still hold the play icon and, from the last pass of the loop, trailingArrow.
        // On parchment the same request gives a chevron.
        options.parchment = true;
        QCOMPARE(ui::buttonStyle(options).trailing, ui::TrailingMark::Chevron);
        // Starting from empty options clears parchment and trailingArrow, so the next checks see
        // the effect of the settings icon alone.
        options = {};
        options.icon = QStringLiteral("settings");
        QVERIFY(ui::buttonStyle(options).leadingGlyph);
        QCOMPARE(ui::buttonStyle(options).trailing, ui::TrailingMark::None);
    }

    void buttonWithoutActionKeepsItsArtAndFadesItsText()
    {
        ui::OstleButton enabled(QStringLiteral("WWWW"), [] {});
        // A null action is what disables the button. Both buttons get the size hint of the enabled
        // one, so the same coordinates mean the same spot in both pictures.
        ui::OstleButton disabled(QStringLiteral("WWWW"), nullptr);
        QVERIFY(!disabled.isEnabled());
        enabled.resize(enabled.sizeHint());
        disabled.resize(enabled.sizeHint());
        const QImage a = enabled.grab().toImage();
        const QImage b = disabled.grab().toImage();
        // The art's rim is the same; the label's brightest pixel is darker.
        QCOMPARE(b.pixel(a.width() / 2, 16), a.pixel(a.width() / 2, 16));
        // Looks along the middle row within the middle third, where the wide letters are sure to
        // be crossed, and returns the highest grey value from 0 to 255. The margin of 40 below
        // asks for a clear fade and not a rounding difference.
        auto brightest = [](const QImage &image) {
            int best = 0;
            for (int x = image.width() / 3; x < image.width() * 2 / 3; ++x)
                best = std::max(best, qGray(image.pixel(x, image.height() / 2)));
            return best;
        };
        QVERIFY(brightest(b) + 40 < brightest(a));
    }

    void frameSpacingTakesTheLargerSide()
    {
        ui::FrameOptions options;
        // QMargins takes left, top, right and bottom. Each side is compared with the minimum of 18
        // by itself, so only the top, with 30, keeps its own value.
        options.padding = QMargins(4, 30, 10, 2);
        options.minPadding = 18;
        QCOMPARE(ui::frameSpacing(options), QMargins(18, 30, 18, 18));
        QCOMPARE(ui::frameSpacing(ui::dialogFrame(false)), QMargins(18, 18, 18, 18));
    }

    // The game's scroll bar: its thumb shows the followed list's page and position (never shorter
    // than its minimum), and a drag or a press beside the thumb moves a bar of its own.
    void scrollBarThumbShowsAndMovesThePosition()
    {
        QScrollBar list(Qt::Vertical);
        // The maximum of a scroll bar is the last position and not the length of the list. A range
        // of 300 and a page of 100 mean 400 rows, which is where the quarter comes from.
        list.setRange(0, 300);
        list.setPageStep(100);
        ui::ScrollBar mark;
        mark.resize(ui::ScrollBar::trackWidth + ui::ScrollBar::edgeGap, 212);
        mark.follow(&list);
        // A track of 200 rows leaves 196 to the thumb, which shows a quarter of the list.
        QCOMPARE(mark.track(), QRect(0, 6, 6, 200));
        QCOMPARE(mark.thumb(), QRectF(2, 8, 2, 49));
        list.setValue(300);
        // At the end the thumb has moved by all the space it leaves free, 196 - 49 = 147, and 8 +
        // 147 is 155.
        QCOMPARE(mark.thumb(), QRectF(2, 155, 2, 49));
        list.setRange(0, 100000);
        // The true share would be 196 * 100 / 100100, about 0.2 rows, which nobody could see or
        // grab, so the minimum takes over.
        QCOMPARE(mark.thumb().height(), qreal(ui::ScrollBar::minThumb));

        ui::ScrollBar bar;
        bar.setRange(0, 300);
        bar.setPageStep(100);
        bar.resize(8, 212);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The centre lies on a half row and is rounded to a whole one. That does no harm, because
        // the drag counts from the point of the press and the same offset is in both points.
        const QPoint grip = bar.thumb().center().toPoint();
        // A third of the thumb's travel of 147 rows.
        QTest::mousePress(&bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(&bar, grip + QPoint(0, 49));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, grip + QPoint(0, 49));
        // A move of 49 rows out of 147 covers a third of the range of 300.
        QCOMPARE(bar.value(), 100);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(3, 200));
        // At 100 the thumb covers rows 57 to 106, so a press at row 200 is below it and moves one
        // page of 100 down. The thumb then starts at 106, and the press at row 10 is above it and
        // moves one page back.
        QCOMPARE(bar.value(), 200);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(3, 10));
        QCOMPARE(bar.value(), 100);
    }

    void backgroundPictureFollowsScreenAndWidth_data()
    {
        using namespace ui::pictures;
        QTest::addColumn<bool>("battle");
        QTest::addColumn<bool>("home");
        QTest::addColumn<bool>("slate");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("picture");
        QTest::newRow("home at 860") << false << true << false << 860 << inAssets(homeCaveWide);
        QTest::newRow("home at 859") << false << true << false << 859 << inAssets(homeCaveTall);
        QTest::newRow("home wins over battle and slate")
            << true << true << true << 1200 << inAssets(homeCaveWide);
        QTest::newRow("battle wins over slate")
            << true << false << true << 400 << inAssets(battleArena);
        QTest::newRow("slate") << false << false << true << 400 << inAssets(slateTile);
        QTest::newRow("otherwise") << false << false << false << 400 << inAssets(arenaReference);
    }

    void backgroundPictureFollowsScreenAndWidth()
    {
        QFETCH(bool, battle);
        QFETCH(bool, home);
        QFETCH(bool, slate);
        QFETCH(int, width);
        QTEST(ui::backgroundPicture({battle, home, slate}, width), "picture");
    }

    void backgroundFollowsTheScreenKey_data()
    {
        using namespace ui::pictures;
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("picture");
        QTest::newRow("battle") << "battle" << inAssets(battleArena);
        QTest::newRow("home") << "home" << inAssets(homeCaveWide);
        QTest::newRow("decks") << "decks" << inAssets(slateTile);
        QTest::newRow("story") << "story" << inAssets(slateTile);
        QTest::newRow("help") << "help" << inAssets(slateTile);
        QTest::newRow("a page of its own") << "ratings" << inAssets(arenaReference);
        QTest::newRow("unknown key") << "nowhere" << inAssets(arenaReference);
    }

    void backgroundFollowsTheScreenKey()
    {
        QFETCH(QString, key);
        // The fixed width of 1200 is over the limit of 860, so the home key gives the wide cave
        // and the result depends on the key alone.
        QTEST(ui::backgroundPicture(ui::backgroundFor(key), 1200), "picture");
    }

    void backgroundShowsPlaceholderWhenItsPictureIsMissing()
    {
        QTemporaryDir empty;
        // The picture cache is shared by the whole process, so the folder has to be put back for
        // the tests that follow. The guard does so even when a check fails and returns early, and
        // it runs before the temporary folder is removed.
        ui::images().setAssetDir(empty.path());
        const auto restore = qScopeGuard([] { ui::images().setAssetDir(ui::defaultAssetDir()); });
        ui::GameBackground background({false, true, false});
        background.resize(900, 500);
        // The background still names the picture it wants; only the painting falls back to the
        // placeholder colour.
        QCOMPARE(background.picture(), ui::pictures::inAssets(ui::pictures::homeCaveWide));
        QCOMPARE(QColor(background.grab().toImage().pixel(450, 250)), ui::palette::placeholder);
        ui::GameLogo logo(60);
        logo.resize(logo.sizeHint());
        QVERIFY(logo.width() > 100); // the fallback text's width
    }

    // The background paints its picture, which has no place in the tree, and parents the screen:
    // the screen's controls stay reachable through it.
    void screenControlsAreReachableThroughTheBackground()
    {
        Window window;
        auto *screen = new QWidget;
        auto *play = new ui::OstleButton(
            QStringLiteral("Play"), [] {}, {}, screen);
        auto *title = new ui::TextLabel(QStringLiteral("Home"), ui::displayStyle(29, 700, 1.1),
                                        Qt::AlignCenter, screen);
        title->setHeading(true);
        // The controls are parented to the screen, the screen is handed to the background, and the
        // background goes on the page. Each of these steps is a level that the search has to get
        // through.
        auto *background = new ui::GameBackground({false, true, false}, screen, window.page);
        background->setGeometry(window.page->rect());
        // Qt does not show a child that is added to a window already on screen. Without this call
        // the background would count as invisible and the search would stop there.
        background->show();
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window.window);
        QVERIFY(reachable(root, play));
        QVERIFY(reachable(root, title));
        QCOMPARE(QAccessible::queryAccessibleInterface(play)->role(), QAccessible::Button);
        // Decorations themselves stay out.
        auto *glyph = new ui::GameGlyph(QStringLiteral("home"), 24, screen);
        QVERIFY(!reachable(root, glyph));
    }

    void glyphsUseTheirPictureOrThePlainIcon()
    {
        using ui::pictures::glyph, ui::pictures::inAssets;
        // Several icon names share a picture under another name, such as sports_mma and swords. A
        // name without a picture gives an empty path, and for "lock" the icon font still has a
        // character to draw.
        QCOMPARE(ui::glyphPicture(QStringLiteral("sports_mma")),
                 inAssets(glyph(QStringLiteral("swords"))));
        QCOMPARE(ui::glyphPicture(QStringLiteral("volume_up")),
                 inAssets(glyph(QStringLiteral("sound"))));
        QCOMPARE(ui::glyphPicture(QStringLiteral("chevron_right")),
                 inAssets(glyph(QStringLiteral("arrow"))));
        QVERIFY(ui::glyphPicture(QStringLiteral("lock")).isEmpty());
        QVERIFY(ui::glyphPicture(QStringLiteral("../../x")).isEmpty());
        QVERIFY(!ui::iconCodepoint(QStringLiteral("lock")).isNull());
    }

    void unknownSchoolKeepsItsEmblemPathAndTheBodyColour()
    {
        // An unknown school with a plain name keeps its path, so the lookup does not depend on the
        // list of known schools. It has no colour of its own, and its name is shown in the light
        // text colour instead. A name with path characters gives no path at all.
        QCOMPARE(ui::schoolEmblem(QStringLiteral("shadow")),
                 ui::pictures::inAssets(ui::pictures::schoolEmblem(QStringLiteral("shadow"))));
        QVERIFY(ui::schoolEmblem(QStringLiteral("../fire")).isEmpty());
        QVERIFY(!ui::schoolColor(QStringLiteral("shadow")));
        QCOMPARE(ui::Schools::nameColour(QStringLiteral("shadow")), ui::palette::lightText);
        QCOMPARE(ui::Schools::nameColour(QStringLiteral("mind")), QColor::fromRgba(0xFF8F9BFF));
        QCOMPARE(ui::knownSchools(),
                 QStringList({"fire", "water", "earth", "air", "light", "dark", "mind"}));
    }

    void picturePathsStayInsideTheImagesFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("chrome picture") << "assets/images/chrome/thin-frame.webp" << true;
        QTest::newRow("underscore name") << "assets/images/tutorial/input_hint.webp" << true;
        QTest::newRow("parent segment") << "assets/images/../i18n/en.json" << false;
        // Two dots in a row are refused anywhere in a name, even where they could not lead to the
        // parent folder.
        QTest::newRow("dots inside a name") << "assets/images/chrome/a..b.webp" << false;
        QTest::newRow("empty segment") << "assets/images//x.webp" << false;
        QTest::newRow("hidden name") << "assets/images/.x.webp" << false;
        QTest::newRow("encoded dots") << "assets/images/%2e%2e/x.webp" << false;
        QTest::newRow("backslash") << "assets/images/..\\x.webp" << false;
        QTest::newRow("absolute path") << "/etc/passwd" << false;
        QTest::newRow("other asset folder") << "assets/fonts/NotoSans-Regular.ttf" << false;
        QTest::newRow("no prefix") << "chrome/thin-frame.webp" << false;
    }

    void picturePathsStayInsideTheImagesFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, resolves);
        // Nothing here creates this folder or its files, so resolve is judged by what it does with
        // the text of the path. The leading "assets" is replaced by the root, which is why results
        // start with the root followed by "/images/".
        const ui::ImageCache cache(QStringLiteral("/srv/game/assets"));
        const QString file = cache.resolve(path);
        QCOMPARE(!file.isEmpty(), resolves);
        if (resolves)
            QVERIFY(file.startsWith(QStringLiteral("/srv/game/assets/images/")));
    }

    void linkOutOfTheImagesFolderIsAMissingPicture()
    {
        QTemporaryDir root;
        QTemporaryDir outside;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("images")));
        QImage secret(4, 4, QImage::Format_RGB32);
        secret.fill(Qt::red);
        QVERIFY(secret.save(outside.filePath(QStringLiteral("secret.png"))));
        // The requested path looks like an ordinary picture name, and a readable image does exist
        // behind it. What sets it apart is that the link leads out of the root.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.png")),
                            root.filePath(QStringLiteral("images/secret.webp"))));
        ui::ImageCache cache(root.path());
        QVERIFY(cache.pixmap(QStringLiteral("assets/images/secret.webp")).isNull());
    }

    // The picture cache keeps at most its limit: the pictures used least recently go first,
    // while those of the screen in view and the ones read ahead for the next stay.
    void pictureCacheDropsTheLeastRecentlyUsedBeyondItsLimit()
    {
        ui::ImageCache cache(QStringLiteral("/srv/game/assets"));
        QStringList read;
        // The reader takes the place of reading from disk. It notes each name it is asked for, so
        // the list shows which requests were answered from the cache and which were not.
        cache.setReader([&read](const QString &file) {
            read.append(QFileInfo(file).baseName());
            QImage picture(100, 100, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            return picture;
        });
        // Held pictures are counted at four bytes per pixel, so each of these takes 40000 bytes
        // and the first limit has room for three.
        const qint64 one = 100 * 100 * 4;
        const auto path = [](const char *name) {
            return QStringLiteral("assets/images/%1.webp").arg(QLatin1String(name));
        };
        cache.setLimit(3 * one);
        // The last screen showed a and b; the one in view shows c and uses a again.
        for (const char *name : {"a", "b", "c", "a"})
            QVERIFY(!cache.pixmap(path(name)).isNull());
        // The fourth request, for a again, adds no read. It does make a the most recent, which
        // leaves b as the oldest.
        QCOMPARE(read, QStringList({"a", "b", "c"}));
        QCOMPARE(cache.heldBytes(), 3 * one);
        // The next screen's pictures are read ahead: a kept one counts as used now.
        cache.readAhead({path("c")});
        // d comes in: b, used least recently, goes; a, c and d stay without being read again.
        QVERIFY(!cache.image(path("d")).isNull());
        QCOMPARE(cache.heldBytes(), 3 * one);
        for (const char *name : {"a", "c", "d"})
            QVERIFY(!cache.pixmap(path(name)).isNull());
        // d was first fetched with image() and then with pixmap(), and was read once: both calls
        // draw on the same entry.
        QCOMPARE(read, QStringList({"a", "b", "c", "d"}));
        QVERIFY(!cache.pixmap(path("b")).isNull());
        QCOMPARE(read.last(), QStringLiteral("b"));
        QCOMPARE(cache.heldBytes(), 3 * one);

        // A lower limit drops at once; a picture larger than the limit stays while in use.
        cache.setLimit(one);
        // Reading b again pushed out a, and b is now the newest of the three. It is therefore the
        // one that stays, and asking for it leaves the number of reads at five.
        QCOMPARE(cache.heldBytes(), one);
        QVERIFY(!cache.pixmap(path("b")).isNull());
        QCOMPARE(read.size(), 5);
        cache.setLimit(one / 2);
        QVERIFY(!cache.pixmap(path("e")).isNull());
        // One picture is 40000 bytes and the limit is now 20000, yet e is kept because it was just
        // asked for. Everything else has gone, so b has to be read once more, and it replaces e in
        // turn.
        QCOMPARE(cache.heldBytes(), one);
        QVERIFY(!cache.pixmap(path("b")).isNull());
        QCOMPARE(read.last(), QStringLiteral("b"));
        cache.remove(path("b"));
        QCOMPARE(cache.heldBytes(), 0);
    }

    // The action gate: a control is never greyed out; a refusal opens the explanation, and only
    // while the calling page is the top route.
    void gateExplainsInsteadOfDisabling()
    {
        Window window;
        bool busy = true;
        int runs = 0;
        // The button lives on the stack but has the page as its parent. It has to be declared
        // after the window so that it is destroyed first and leaves the page; the other way round,
        // the window would delete an object it does not own.
        ui::OstleButton button(QStringLiteral("Play"),
                               ui::gatedAction(window.page, keyText, QStringLiteral("play_label"),
                                               ui::busyGate([&] { return busy; }), [&] { ++runs; }),
                               {}, window.page);
        QVERIFY(button.isEnabled());
        button.click();
        QCOMPARE(runs, 0);
        QCOMPARE(window.host().depth(), 1);
        ui::DialogLayer *layer = window.host().top();
        // The title comes from the label key given to gatedAction and the message from the reason
        // given by the gate, both passed through keyText.
        QCOMPARE(titleOf(layer), QStringLiteral("[play_label]"));
        auto *title = layer->findChild<ui::TextLabel *>(QStringLiteral("explanation-title"));
        QCOMPARE(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
        QCOMPARE(layer->findChild<ui::TextLabel *>(QStringLiteral("explanation-message"))->text(),
                 QStringLiteral("[home_action_pending]"));
        QCOMPARE(layer->findChild<ui::OstleButton *>(QStringLiteral("explanation-button"))->label(),
                 QStringLiteral("[back]"));
        QCOMPARE(layer->findChild<ui::IconButton *>(QStringLiteral("explanation-close"))->toolTip(),
                 QStringLiteral("[close]"));

        // A second tap behind the open dialog opens nothing.
        button.click();
        QCOMPARE(window.host().depth(), 1);

        layer->findChild<ui::OstleButton *>(QStringLiteral("explanation-button"))->click();
        QCOMPARE(window.host().depth(), 0);
        // The gate is asked again at every click and reads busy by reference, so the same button
        // now runs its action without being rebuilt.
        busy = false;
        button.click();
        QCOMPARE(runs, 1);
        QCOMPARE(window.host().depth(), 0);
    }

    void explanationOpensFromInsideTheTopDialog()
    {
        Window window;
        // Returns the new layer, or null when the widget asking is not on the top route. With no
        // dialog open, the page is on top.
        ui::DialogLayer *first =
            ui::showActionExplanation(window.page, "b", "c", "m", QStringLiteral("first"));
        QVERIFY(first);
        // Acts as the caller from within the first dialog. Once that dialog is open the page is
        // behind it and gets null, while this widget may open another on top.
        auto *inside = first->content();
        QVERIFY(!ui::showActionExplanation(window.page, "b", "c", "m", QStringLiteral("behind")));
        ui::DialogLayer *second =
            ui::showActionExplanation(inside, "b", "c", "m", QStringLiteral("second"));
        QVERIFY(second);
        QCOMPARE(window.host().depth(), 2);
        QVERIFY(!window.host().isTopRoute(inside));
        // The window itself has no route and may always show one.
        QVERIFY(ui::showActionExplanation(&window.window, "b", "c", "m", QStringLiteral("root")));
        QCOMPARE(window.host().depth(), 3);
        // Each dialog's close control pops its own layer.
        second->findChild<ui::IconButton *>(QStringLiteral("explanation-close"))->click();
        // The second layer was in the middle of the stack when it was closed. The layer above it
        // has to stay, which the title of the top one shows.
        QCOMPARE(window.host().depth(), 2);
        QCOMPARE(titleOf(window.host().top()), QStringLiteral("root"));
    }

    // While a dialog is open, Tab and Shift+Tab cycle through its controls only, focus given to
    // the page returns to the dialog, and Space presses nothing beneath it.
    void dialogHoldsTheKeyboardUntilItCloses()
    {
        Window window;
        QApplication::setActiveWindow(&window.window);
        // Keyboard focus exists only in an active window, so without this wait the focus checks
        // would depend on how quickly the window system reacts.
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        int pagePresses = 0;
        auto *below = new ui::OstleButton(
            QStringLiteral("Below"), [&] { ++pagePresses; }, {}, window.page);
        below->show();
        below->setFocus();
        QCOMPARE(QApplication::focusWidget(), below);

        ui::DialogLayer *layer =
            ui::showActionExplanation(window.page, "b", "c", "m", QStringLiteral("t"));
        QVERIFY(layer);
        auto *close = layer->findChild<ui::IconButton *>(QStringLiteral("explanation-close"));
        auto *button = layer->findChild<ui::OstleButton *>(QStringLiteral("explanation-button"));
        // Opening the dialog has already moved the focus into it. This first stop is kept because
        // the way back has to end here.
        QWidget *start = QApplication::focusWidget();
        QVERIFY(layer->isAncestorOf(start));
        QList<QWidget *> forward;
        // Seven steps are taken whatever the number of stops, and the focus has to be inside the
        // dialog after each one. Having gone past both buttons shows that the walk does not get
        // stuck.
        for (int step = 0; step < 7; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(layer->isAncestorOf(QApplication::focusWidget()));
            forward << QApplication::focusWidget();
        }
        QVERIFY(forward.contains(close) && forward.contains(button));
        // Shift+Tab walks the same stops backwards, wrapping at the first.
        for (qsizetype step = forward.size() - 2; step >= 0; --step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            // After seven steps the focus is on the last entry, so the first step back has to
            // reach the one before it, and six steps lead to entry 0. One more returns to the
            // start. The index is signed so that the loop can end below zero.
            QCOMPARE(QApplication::focusWidget(), forward[step]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), start);

        // The page asks for focus while the dialog is up: the dialog keeps it.
        below->setFocus();
        QVERIFY(layer->isAncestorOf(QApplication::focusWidget()));
        // Close and the button are left out because Space would press them and close the dialog.
        // On the other stops it must neither reach the page nor change the depth.
        for (QWidget *stop : std::as_const(forward)) {
            if (stop != close && stop != button)
                QTest::keyClick(stop, Qt::Key_Space);
        }
        QCOMPARE(pagePresses, 0);
        QCOMPARE(window.host().depth(), 1);

        button->click();
        QCOMPARE(window.host().depth(), 0);
        // The same request that was turned down before now succeeds, so the hold on the keyboard
        // ends along with the dialog.
        below->setFocus();
        QCOMPARE(QApplication::focusWidget(), below);
        QTest::keyClick(below, Qt::Key_Space);
        QCOMPARE(pagePresses, 1);
    }

    void backClosesTheTopDialogUnlessItRefuses()
    {
        Window window;
        // With no dialog open, back() returns false, which tells the caller that the step is still
        // to be handled.
        QVERIFY(!window.host().back());
        ui::DialogOptions stubborn;
        stubborn.refusesBack = true;
        ui::DialogLayer *kept = window.host().push(new QWidget, stubborn);
        ui::DialogLayer *top = window.host().push(new QWidget);
        QVERIFY(window.host().back());
        QCOMPARE(window.host().top(), kept);
        // The layer refuses to close, yet the result is still true: the dialog has used up the
        // step, so the caller must not leave the page behind it. Escape is refused in the same
        // way.
        QVERIFY(window.host().back());
        QTest::keyClick(kept, Qt::Key_Escape);
        QCOMPARE(window.host().top(), kept);
        // The layer behind top has been closed by now, so the pointer is only compared and not
        // followed.
        QVERIFY(top != kept);
        // Refusing back does not stop the dialog's own code from closing it with a result.
        kept->close(QStringLiteral("done"));
        QCOMPARE(window.host().depth(), 0);
    }

    void callerAwaitsTheDialogResult()
    {
        Window window;
        ui::DialogLayer *layer = window.host().push(new QWidget);
        // The optional tells two states apart that a plain QVariant would mix up: still empty
        // means the awaiter has not resumed, and holding an invalid value means it resumed without
        // a result.
        std::optional<QVariant> result;
        QObject context;
        QCoro::connect(ui::dialogResult(layer), &context, [&](QVariant value) { result = value; });
        QVERIFY(!result);
        layer->close(42);
        // The awaiter may resume only after the event loop has run, so the check is repeated for a
        // while instead of being made once.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toInt(), 42);

        // A layer that goes away unclosed still resumes its awaiter, with no result.
        ui::DialogLayer *dropped = window.host().push(new QWidget);
        std::optional<QVariant> gone;
        QCoro::connect(ui::dialogResult(dropped), &context, [&](QVariant value) { gone = value; });
        delete dropped;
        QTRY_VERIFY(gone.has_value());
        QVERIFY(!gone->isValid());
    }

    void displaySettingsCombineAppAndPlatform()
    {
        ui::DisplaySettings settings;
        QSignalSpy changed(&settings, &ui::DisplaySettings::changed);
        // Sets the platform's answer by hand so that the result does not depend on the desktop the
        // test runs on. Reduced motion is then on as soon as either the app or the platform asks
        // for it.
        settings.setPlatformReducedMotionOverride(false);
        QVERIFY(!settings.reducedMotion());
        settings.setAppReducedMotion(true);
        QVERIFY(settings.reducedMotion());
        settings.setAppReducedMotion(false);
        settings.setPlatformReducedMotionOverride(true);
        QVERIFY(settings.reducedMotion());
        settings.setTextScaleOverride(1.3);
        QCOMPARE(settings.scaleText(20), 26.0);
        settings.setTextScaleOverride(1.3);
        // Six calls were made, but setting 1.3 a second time changes nothing and sends no signal,
        // which leaves five.
        QCOMPARE(changed.count(), 5);
    }
};

// The fonts are loaded after the application exists, which Qt's font handling needs, and before
// the tests run, since several of them measure or paint text. The return value of qExec is the
// number of failed tests, so zero means success.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
    TestUiKit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kit.moc"
