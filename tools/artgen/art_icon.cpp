// The program's icon: a gold-rimmed slate tile holding a gold diamond over a violet glow,
// drawn anew at each size so the small ones stay crisp.
#include "art_icon.h"

#include "art_common.h"

#include <QBuffer>
#include <QtEndian>

namespace artgen {

// Works in fractions of the size and leaves out detail as it shrinks: at 16 just the tile, the
// diamond and the rim are drawn, the facet joins at 24, the glow at 32 and the diamond's outline
// at 48.
QImage appIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter painter(&image);
    setup(painter);
    const double s = size;
    const double rim = std::max(1.0, s / 20.0);
    // The rim's stroke is centred on the tile's edge, so the tile is inset by half the rim to keep
    // the stroke inside the picture. At 256 the rim is 12.8 wide and the inset 6.4; up to size 20
    // the rim stays at 1 pixel.
    const QRectF tile = QRectF(0, 0, s, s).adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    const double radius = s * 0.18;

    QPainterPath body;
    body.addRoundedRect(tile, radius, radius);
    QLinearGradient ground(tile.topLeft(), tile.bottomRight());
    ground.setColorAt(0, colours::slate);
    ground.setColorAt(1, colours::ink);
    painter.fillPath(body, ground);

    const QPointF centre = tile.center();
    if (size >= 32)
        softGlow(painter, centre, s * 0.42, withAlpha(colours::violet, 0.75));

    // The diamond, with a pale facet on its upper left for light.
    const double rx = s * 0.26;
    const double ry = s * 0.36;
    QPainterPath diamond;
    diamond.moveTo(centre.x(), centre.y() - ry);
    diamond.lineTo(centre.x() + rx, centre.y());
    diamond.lineTo(centre.x(), centre.y() + ry);
    diamond.lineTo(centre.x() - rx, centre.y());
    diamond.closeSubpath();
    painter.fillPath(diamond, goldBrush(QPointF(centre.x() - rx, centre.y() - ry),
                                        QPointF(centre.x() + rx, centre.y() + ry)));
    if (size >= 24) {
        QPainterPath facet;
        facet.moveTo(centre.x(), centre.y() - ry);
        facet.lineTo(centre.x(), centre.y());
        facet.lineTo(centre.x() - rx, centre.y());
        facet.closeSubpath();
        painter.fillPath(facet, withAlpha(colours::paleGold, 0.55));
    }
    if (size >= 48) {
        painter.setPen(QPen(shade(colours::deepGold, 0.8), std::max(1.0, s / 96.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(diamond);
    }

    // The rim comes after the ground and the glow so that it covers the tile's edge.
    painter.setPen(QPen(QBrush(goldBrush(tile.topLeft(), tile.bottomRight())), rim));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(body);
    painter.end();
    return image;
}

namespace {

// Stores the low byte first whatever the machine's own order. The length is passed to append
// because the raw bytes may hold zeros and have no terminator.
void put16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void put32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

// A 32-bit bitmap as an icon image: the header with the doubled height, the pixels bottom-up in
// BGRA with straight alpha, then the 1-bit mask (set where the picture is fully transparent).
QByteArray bitmapImage(const QImage &picture)
{
    // The conversion gives straight alpha and pixels that can be read as QRgb. The side is taken
    // from the width alone, so the picture must be square.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int size = image.width();
    // Mask rows are padded to whole 32-bit words: 4 bytes at size 16, 8 at size 48.
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray bytes;
    put32(bytes, 40);
    put32(bytes, quint32(size));
    put32(bytes, quint32(size * 2));
    put16(bytes, 1);
    put16(bytes, 32);
    put32(bytes, 0);
    // At size 16 this is 1024 bytes of pixels and 64 of mask, 1088 in all without the 40-byte
    // header.
    put32(bytes, quint32(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i)
        put32(bytes, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x)
            put32(bytes, row[x]); // 0xAARRGGBB little-endian is B, G, R, A
    }
    for (int y = size - 1; y >= 0; --y) {
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
        QByteArray mask(maskStride, '\0');
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x)
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
        bytes.append(mask);
    }
    return bytes;
}

QByteArray pngImage(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Writes the header, one 16-byte entry per picture, then the pictures in the same order. The 256
// picture is stored as PNG, as its bitmap would take about 270 KB.
QByteArray appIconFile()
{
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    std::vector<QByteArray> images;
    for (const int size : sizes)
        images.push_back(size >= 256 ? pngImage(appIcon(size)) : bitmapImage(appIcon(size)));

    QByteArray file;
    put16(file, 0);
    put16(file, 1); // an icon
    put16(file, quint16(images.size()));
    // The first picture follows the header and seven entries, at 6 + 16 * 7 = 118. The 1128 bytes
    // of size 16 put the second at 1246.
    quint32 offset = quint32(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        // Width and height have one byte each, which cannot hold 256; the format uses 0 for it.
        file.append(char(size >= 256 ? 0 : size));
        file.append(char(size >= 256 ? 0 : size));
        file.append(char(0));
        file.append(char(0));
        put16(file, 1);
        put16(file, 32);
        put32(file, quint32(images[i].size()));
        put32(file, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        file.append(image);
    return file;
}

} // namespace artgen
