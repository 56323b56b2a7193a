#include "app/kit/images.h"

#include "app/core/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace ui {

bool isSafeName(const QString &name)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9-]+")));
    return pattern.match(name).hasMatch();
}

ImageCache::ImageCache(QString assetDir)
    : m_assetDir(std::move(assetDir))
{}

void ImageCache::setAssetDir(const QString &assetDir)
{
    m_assetDir = assetDir;
    m_images.clear();
    m_pixmaps.clear();
    ++m_bundle;
}

void ImageCache::setReader(Reader reader)
{
    m_reader = std::move(reader);
    m_images.clear();
    m_pixmaps.clear();
    ++m_bundle;
}

QString ImageCache::resolve(const QString &assetPath) const
{
    static const QRegularExpression segment(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9_.-]*")));
    const QString prefix = QStringLiteral("assets/images/");
    if (!assetPath.startsWith(prefix) || m_assetDir.isEmpty())
        return {};
    const QStringList parts = assetPath.mid(prefix.size()).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || !segment.match(part).hasMatch() || part.contains(QLatin1String("..")))
            return {};
    }
    const QString imagesDir = QDir::cleanPath(m_assetDir + QStringLiteral("/images"));
    const QString file =
        QDir::cleanPath(imagesDir + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (!file.startsWith(imagesDir + QLatin1Char('/')))
        return {};
    // A link inside the folder may still point elsewhere; follow it and check again.
    const QFileInfo info(file);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        const QString root = QFileInfo(imagesDir).canonicalFilePath();
        if (target.isEmpty() || root.isEmpty() || !target.startsWith(root + QLatin1Char('/')))
            return {};
    }
    return file;
}

QImage ImageCache::image(const QString &assetPath)
{
    if (const auto found = m_images.constFind(assetPath); found != m_images.cend())
        return *found;
    if (const auto shown = m_pixmaps.constFind(assetPath); shown != m_pixmaps.cend())
        return shown->toImage();
    const QString file = resolve(assetPath);
    if (file.isEmpty())
        return {};
    ++m_reads;
    QImage loaded;
    if (m_reader) {
        loaded = m_reader(file);
    } else {
        QImageReader reader(file);
        reader.setAutoTransform(false);
        loaded = reader.read();
    }
    if (loaded.isNull())
        return {};
    if (!loaded.hasAlphaChannel())
        loaded = loaded.convertToFormat(QImage::Format_RGB32);
    else
        loaded = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_images.insert(assetPath, loaded);
    return loaded;
}

QPixmap ImageCache::pixmap(const QString &assetPath)
{
    if (const auto found = m_pixmaps.constFind(assetPath); found != m_pixmaps.cend())
        return *found;
    const QImage loaded = image(assetPath);
    if (loaded.isNull())
        return {};
    QPixmap result = QPixmap::fromImage(loaded);
    m_pixmaps.insert(assetPath, result);
    m_images.remove(assetPath); // the pixmap holds the picture now
    return result;
}

void ImageCache::remove(const QString &assetPath)
{
    m_images.remove(assetPath);
    m_pixmaps.remove(assetPath);
}

QString defaultAssetDir()
{
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets"));
    if (QFileInfo(beside + QStringLiteral("/images")).isDir())
        return beside;
    return assets::root();
}

ImageCache &images()
{
    static ImageCache cache(defaultAssetDir());
    return cache;
}

} // namespace ui
