#include "app/kit/images.h"

#include "app/core/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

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

namespace {

// The cache's own decoder: any thread may use it.
QImage decodeFile(const QString &file)
{
    QImageReader reader(file);
    reader.setAutoTransform(false);
    QImage loaded = reader.read();
    if (loaded.isNull())
        return loaded;
    return loaded.convertToFormat(loaded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

// One worker: reading ahead should take a core from the screen's painting no more than that.
QThreadPool &readers()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        // The application waits for a picture in reading as it ends: the worker delivers to it.
        qAddPostRoutine([] {
            readers().clear();
            readers().waitForDone();
        });
        return created;
    }();
    return *pool;
}

} // namespace

void ImageCache::readAhead(const QStringList &assetPaths)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const std::weak_ptr<int> alive = m_alive;
    const quint64 bundle = m_bundle;
    for (const QString &path : assetPaths) {
        if (m_images.contains(path) || m_pixmaps.contains(path) || m_toRead.contains(path))
            continue;
        if (m_reader) {
            // A reader of the caller's may not be safe on another thread.
            m_toRead.append(path);
            if (m_toRead.size() == 1)
                readNextAhead();
            continue;
        }
        const QString file = resolve(path);
        if (file.isEmpty())
            continue;
        readers().start([this, alive, bundle, path, file, app] {
            QImage decoded = decodeFile(file);
            if (decoded.isNull())
                return;
            QMetaObject::invokeMethod(
                app,
                [this, alive, bundle, path, decoded = std::move(decoded)] {
                    if (alive.expired() || m_bundle != bundle || m_reader || m_images.contains(path)
                        || m_pixmaps.contains(path))
                        return;
                    m_pixmaps.insert(path, QPixmap::fromImage(decoded));
                },
                Qt::QueuedConnection);
        });
    }
}

void ImageCache::readNextAhead()
{
    const std::weak_ptr<int> alive = m_alive;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (alive.expired() || m_toRead.isEmpty())
            return;
        pixmap(m_toRead.first());
        m_toRead.removeFirst();
        if (!m_toRead.isEmpty())
            readNextAhead();
    });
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
    QImage loaded = m_reader ? m_reader(file) : decodeFile(file);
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
