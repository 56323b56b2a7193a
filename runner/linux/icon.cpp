// Paints the program's icon at each size of the XDG hicolor theme into
// <out>/hicolor/<n>x<n>/apps/vornostle.png. Plain QtGui painting on images: no display, no fonts.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage paintIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the corners outside the rounded frame are never
    // painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn on a 256-unit square. At size 64 the factor is 0.25, so the
    // 10-unit border becomes 2.5 pixels.
    painter.scale(size / 256.0, size / 256.0);
    const QColor gold(0xC9, 0xA3, 0x62);
    QLinearGradient slate(0, 0, 0, 256);
    slate.setColorAt(0, QColor(0x2A, 0x2F, 0x44));
    slate.setColorAt(1, QColor(0x13, 0x17, 0x23));
    painter.setBrush(slate);
    painter.setPen(QPen(gold, 10));
    // The pen is centred on the edge, so the border spans 7 to 249 and is not cut off.
    painter.drawRoundedRect(QRectF(12, 12, 232, 232), 40, 40);
    // Two crossed cards behind a "V" of gold.
    painter.setPen(QPen(gold.darker(160), 6));
    painter.setBrush(QColor(0x3B, 0x33, 0x52));
    painter.save();
    painter.translate(128, 136);
    painter.rotate(-14);
    painter.drawRoundedRect(QRectF(-58, -80, 96, 140), 10, 10);
    // Rotations add up: -14 + 28 leaves the second card at +14 degrees. Its x range, -38 to 58,
    // mirrors the first card's -58 to 38.
    painter.rotate(28);
    painter.drawRoundedRect(QRectF(-38, -80, 96, 140), 10, 10);
    // Drops the shift and rotation, so the mark is upright.
    painter.restore();
    QPainterPath mark;
    mark.moveTo(70, 70);
    mark.lineTo(104, 70);
    mark.lineTo(128, 150);
    mark.lineTo(152, 70);
    mark.lineTo(186, 70);
    mark.lineTo(140, 196);
    mark.lineTo(116, 196);
    mark.closeSubpath();
    painter.setPen(QPen(QColor(0x13, 0x17, 0x23), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(gold);
    painter.drawPath(mark);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornostle-icon <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        // An existing folder counts as success, and the suffix selects PNG. The first failure
        // stops the run, leaving the smaller sizes written.
        if (!out.mkpath(folder) || !paintIcon(size).save(out.filePath(folder + "/vornostle.png"))) {
            std::fprintf(stderr, "vornostle-icon: cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    return 0;
}
