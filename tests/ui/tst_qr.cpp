#include "app/kit/qr.h"
#include "app/social/friend_widgets.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What zbarimg, a QR decoder of its own, reads in image; its error output when it reads nothing.
QString decoded(const QImage &image)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(file))
        return QStringLiteral("(the picture could not be written)");
    QProcess zbar;
    zbar.start(QStandardPaths::findExecutable(QStringLiteral("zbarimg")),
               {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                QStringLiteral("-Sqrcode.enable"), file});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("(zbarimg did not finish)");
    const QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    return out.endsWith(QLatin1Char('\n')) ? out.chopped(1)
                                           : out + QString::fromUtf8(zbar.readAllStandardError());
}

} // namespace

class TestQr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
                 "zbarimg (zbar-tools) is needed to decode the codes");
    }

    void modulesAreTheEncodersSymbolAtLevelM()
    {
        const ui::QrMatrix matrix =
            ui::qrModules("https://vornostle.example/play/?invite=ACDEFH&lang=en");
        // 53 bytes need version 4 (33 modules) at level M; version 3 holds only 42.
        QCOMPARE(matrix.side, 33);
        QCOMPARE(matrix.dark.size(), std::size_t(33 * 33));
        // The three finder patterns: dark corners, a light ring, a dark core.
        for (const auto &[x, y] : {std::pair{0, 0}, std::pair{26, 0}, std::pair{0, 26}}) {
            QVERIFY(matrix.at(x, y));
            QVERIFY(!matrix.at(x + 1, y + 1));
            QVERIFY(matrix.at(x + 3, y + 3));
        }
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ui::qrModules(QByteArray("a\0b", 3)));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ui::qrModules(QByteArray(4000, 'x')));
    }

    // The picture carries the quiet zone in white and every module in its colour at its centre.
    void paintedModulesMatchTheMatrix()
    {
        const QByteArray text = "vornostle://join?invite=ACDEFH&lang=ru";
        const ui::QrMatrix matrix = ui::qrModules(text);
        const int side = 300;
        const QImage image = ui::qrImage(text, side);
        const qreal quiet = ui::qrQuietZone(side);
        QCOMPARE(quiet, 24.0);
        for (int i = 0; i < side; ++i) {
            for (const QPoint edge :
                 {QPoint(i, 0), QPoint(i, 23), QPoint(0, i), QPoint(side - 1, i),
                  QPoint(i, side - 1), QPoint(side - 24, i)}) {
                QCOMPARE(image.pixelColor(edge), QColor(Qt::white));
            }
        }
        const qreal module = (side - 2 * quiet) / matrix.side;
        for (int y = 0; y < matrix.side; ++y) {
            for (int x = 0; x < matrix.side; ++x) {
                const QPoint centre(int(quiet + (x + 0.5) * module),
                                    int(quiet + (y + 0.5) * module));
                QCOMPARE(image.pixelColor(centre),
                         matrix.at(x, y) ? QColor(Qt::black) : QColor(Qt::white));
            }
        }
    }

    // The smallest code the friend page draws still reads back as its link, on a short host and
    // on a long one (more modules in the same square).
    void theSmallestInvitationCodeDecodesToItsLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("built-in host") << "https://vornostle.example/play/?invite=ACDEFH&lang=en";
        QTest::newRow("longer host")
            << "https://play.eu-west.vornostle.example/play/?invite=34769X&lang=ru";
    }
    void theSmallestInvitationCodeDecodesToItsLink()
    {
        QFETCH(QString, link);
        const int smallest = social_screens::invitationBlockLook(0).qrSize;
        QCOMPARE(smallest, 98);
        social_screens::InvitationQr qr(QUrl(link), QStringLiteral("QR"), smallest);
        QCOMPARE(qr.accessibleName(), QStringLiteral("QR"));
        QCOMPARE(qr.size(), QSize(98, 98));
        const QImage picture = qr.grab().toImage();
        QCOMPARE(decoded(picture), link);
        // And on a screen of twice the pixel density.
        QImage sharp(196, 196, QImage::Format_RGB32);
        sharp.setDevicePixelRatio(2);
        sharp.fill(Qt::red);
        {
            QPainter painter(&sharp);
            ui::paintQr(painter, QRectF(0, 0, 98, 98), ui::qrModules(link.toUtf8()));
        }
        sharp.setDevicePixelRatio(1);
        QCOMPARE(decoded(sharp), link);
    }
};

QTEST_MAIN(TestQr)
#include "tst_qr.moc"
