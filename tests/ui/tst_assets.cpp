// The platform pieces the kit cannot work without: the WebP reader, the shipped fonts (with
// Cyrillic in the display face) and the pictures the build paints.
#include "app/core/assets.h"
#include "app/kit/ui.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QtTest>

// The font test runs before the picture tests; each check names the missing family, icon or path
// in its failure message, so that one failed run tells which resource to put right.
class TestUiAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void webpReaderIsInstalled()
    {
        // Qt finds image formats through plugins at run time, so a missing reader shows up here
        // and not as a build error.
        QVERIFY2(QImageReader::supportedImageFormats().contains("webp"),
                 "Qt has no WebP reader: install qt6-image-formats-plugins");
    }

    void shippedFontsLoadAndCoverBothLanguages()
    {
        const QStringList missing = ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
        const QStringList families = QFontDatabase::families();
        for (const QString &family : {ui::fonts::display, ui::fonts::body, ui::fonts::icons})
            QVERIFY2(families.contains(family), qPrintable(family));
        for (const QString &family : {ui::fonts::display, ui::fonts::body}) {
            QFont font(family);
            font.setWeight(QFont::Bold);
            // Qt quietly substitutes another family for one it cannot match, and QFontInfo reports
            // the font really used. Without this check the letters below could be found in a
            // substitute.
            QCOMPARE(QFontInfo(font).family(), family);
            const QFontMetricsF metrics(font);
            for (const char32_t letter : {U'W', U'ж', U'Ё', U'×'})
                QVERIFY2(metrics.inFontUcs4(letter), qPrintable(family));
        }
        // The plain icons the pages draw are in the icon font.
        const QFontMetricsF icons{QFont(ui::fonts::icons)};
        for (const char *icon :
             {"play_arrow", "check_circle", "play_circle", "hourglass_empty", "lock"}) {
            const QChar codepoint = ui::iconCodepoint(QLatin1String(icon));
            // The null test comes first, so an icon name without a codepoint fails before the font
            // is asked.
            QVERIFY2(!codepoint.isNull() && icons.inFontUcs4(codepoint.unicode()), icon);
        }
    }

    void chromePicturesFitTheirCentreRectangles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QRectF>("centre");
        QTest::newRow("thin frame") << ui::chrome::thinFrame << ui::chrome::thinFrameCentre;
        QTest::newRow("primary button")
            << ui::chrome::buttonPrimary << ui::chrome::buttonPrimaryCentre;
        QTest::newRow("secondary button")
            << ui::chrome::buttonSecondary << ui::chrome::buttonSecondaryCentre;
        QTest::newRow("parchment as a button")
            << ui::chrome::parchment << ui::chrome::parchmentButtonCentre;
        QTest::newRow("parchment as a title")
            << ui::chrome::parchment << ui::chrome::parchmentTitleCentre;
        // This rectangle runs from x 145 to 805 and from y 92 to 390, so the panel must be at
        // least 806 by 391 pixels to pass.
        QTest::newRow("panel") << ui::pictures::inAssets(ui::pictures::panel)
                               << QRectF(QPointF(145, 92), QPointF(660, 298));
    }

    void chromePicturesFitTheirCentreRectangles()
    {
        QFETCH(QString, path);
        QFETCH(QRectF, centre);
        const QPixmap picture = ui::images().pixmap(path);
        QVERIFY2(!picture.isNull(), qPrintable(path));
        // QRectF's right() is x plus width, and the strict comparison keeps some border beyond the
        // centre on the right and at the bottom.
        QVERIFY(centre.right() < picture.width() && centre.bottom() < picture.height());
        // A frame drawn over content keeps its interior clear.
        if (path == ui::chrome::thinFrame)
            QCOMPARE(qAlpha(picture.toImage().pixel(picture.width() / 2, picture.height() / 2)), 0);
    }
};

QTEST_MAIN(TestUiAssets)
#include "tst_assets.moc"
