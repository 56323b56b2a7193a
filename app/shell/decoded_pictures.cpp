#include "app/shell/decoded_pictures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <cstring>
#include <memory>

namespace shell {

namespace {

// An entry: this header, then the rows of pixels without gaps. The header takes 64 bytes so the
// pixels start on a cache line.
struct EntryHeader
{
    char magic[8];
    qint64 sourceSize;
    qint64 sourceModified;
    qint32 width;
    qint32 height;
    qint32 format;
    qint32 bytesPerLine;
    char reserved[24];
};
static_assert(sizeof(EntryHeader) == 64);

constexpr char entryMagic[8] = {'V', 'O', 'R', 'N', 'P', 'I', 'X', '1'};
// Larger sides are no picture of the game's and would only make a damaged entry costly.
constexpr qint32 largestSide = 16384;

bool keptFormat(qint32 format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

qint64 modifiedOf(const QFileInfo &info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

} // namespace

DecodedPictures::DecodedPictures(QString folder)
    : m_folder(std::move(folder))
{}

QString DecodedPictures::entryFor(const QString &file) const
{
    const QByteArray key = QFileInfo(file).absoluteFilePath().toUtf8();
    return m_folder + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex())
           + QStringLiteral(".pixels");
}

QImage DecodedPictures::decode(const QString &file)
{
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QImage read = reader.read();
    if (read.isNull())
        return read;
    return read.convertToFormat(read.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                       : QImage::Format_RGB32);
}

QImage DecodedPictures::read(const QString &file) const
{
    const QFileInfo source(file);
    if (!source.isFile())
        return {};
    const QString entryFile = entryFor(file);
    // The entry is mapped, not read: its pages come straight from the page cache, where fresh
    // memory for a copy would cost a page fault for every page.
    auto entry = std::make_unique<QFile>(entryFile);
    EntryHeader header{};
    if (entry->open(QIODevice::ReadOnly)
        && entry->read(reinterpret_cast<char *>(&header), sizeof header) == sizeof header
        && std::memcmp(header.magic, entryMagic, sizeof entryMagic) == 0
        && header.sourceSize == source.size() && header.sourceModified == modifiedOf(source)
        && header.width > 0 && header.width <= largestSide && header.height > 0
        && header.height <= largestSide && keptFormat(header.format)
        && header.bytesPerLine == header.width * 4
        && entry->size() == qint64(sizeof header) + qint64(header.bytesPerLine) * header.height) {
        if (const uchar *pixels = entry->map(0, entry->size())) {
            // The picture keeps the mapping: it is unmapped when the last copy of the picture
            // goes, on whichever thread that is.
            entry->moveToThread(nullptr);
            QFile *held = entry.release();
            return QImage(
                pixels + sizeof header, header.width, header.height, header.bytesPerLine,
                QImage::Format(header.format),
                [](void *file) { delete static_cast<QFile *>(file); }, held);
        }
    }
    entry.reset();

    const QImage decoded = decode(file);
    if (decoded.isNull() || decoded.width() > largestSide || decoded.height() > largestSide)
        return decoded;
    // The rows are written one after the other, whatever the image's own row padding.
    const qint64 rowBytes = qint64(decoded.width()) * 4;
    std::memcpy(header.magic, entryMagic, sizeof entryMagic);
    header.sourceSize = source.size();
    header.sourceModified = modifiedOf(source);
    header.width = decoded.width();
    header.height = decoded.height();
    header.format = decoded.format();
    header.bytesPerLine = qint32(rowBytes);
    std::memset(header.reserved, 0, sizeof header.reserved);
    if (!QDir().mkpath(m_folder))
        return decoded;
    // Written aside and renamed into place, so no reader ever sees half an entry.
    QSaveFile out(entryFile);
    if (!out.open(QIODevice::WriteOnly))
        return decoded;
    bool written =
        out.write(reinterpret_cast<const char *>(&header), sizeof header) == sizeof header;
    for (int row = 0; written && row < decoded.height(); ++row)
        written = out.write(reinterpret_cast<const char *>(decoded.constScanLine(row)), rowBytes)
                  == rowBytes;
    if (written)
        out.commit();
    else
        out.cancelWriting();
    return decoded;
}

} // namespace shell
