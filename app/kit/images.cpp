/*
 * Turns asset paths into decoded pictures and holds them up to a byte limit, dropping the least
 * recently used first. A request tries the held pictures, then resolve() and a read; keep() stores
 * the result, counts its bytes and trims. A path is held as an image or a pixmap, not both, with
 * one entry in m_uses for its size and last use. readAhead() fills the same store early, on a
 * worker thread or, with a caller's reader, between events.
 */
#include "app/kit/images.h"

#include "app/core/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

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
    clear();
    // Readings still under way carry the old number, so their pictures are dropped on arrival
    // instead of mixing with the new folder's.
    ++m_bundle;
}

void ImageCache::setReader(Reader reader)
{
    m_reader = std::move(reader);
    clear();
    ++m_bundle;
}

// An empty result means refused. With the asset folder /app/assets, "assets/images/ui/a.png"
// becomes /app/assets/images/ui/a.png, while "assets/images/../a.png" fails at its ".." segment.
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
            // Drops the reads that have not started, so that the wait below is only for the one
            // running.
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
        if (m_uses.contains(path)) {
            // Wanted by the next screen: it stays ahead of what only the last one used.
            touch(path);
            continue;
        }
        if (m_toRead.contains(path))
            continue;
        if (m_reader) {
            // A reader of the caller's may not be safe on another thread.
            m_toRead.append(path);
            // Only the first entry starts the chain; while the list has entries a chain is already
            // running and will reach the new one.
            if (m_toRead.size() == 1)
                readNextAhead();
            continue;
        }
        const QString file = resolve(path);
        if (file.isEmpty())
            continue;
        // The worker gets copies and reads nothing through this. It makes only a QImage; the
        // QPixmap has to wait for the application's thread.
        readers().start([this, alive, bundle, path, file, app] {
            QImage decoded = decodeFile(file);
            if (decoded.isNull())
                return;
            QMetaObject::invokeMethod(
                app,
                [this, alive, bundle, path, decoded = std::move(decoded)] {
                    // alive is tested first because the other tests read the cache, which may be
                    // gone by now. If the path was loaded meanwhile, that picture stays and this
                    // one is dropped.
                    if (alive.expired() || m_bundle != bundle || m_reader || m_images.contains(path)
                        || m_pixmaps.contains(path))
                        return;
                    keep(path, QPixmap::fromImage(decoded));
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
        // One picture per turn of the event loop lets input and painting in between. A failed read
        // leaves the list too, so it does not hold up the rest.
        pixmap(m_toRead.first());
        m_toRead.removeFirst();
        if (!m_toRead.isEmpty())
            readNextAhead();
    });
}

QImage ImageCache::image(const QString &assetPath)
{
    if (const auto found = m_images.constFind(assetPath); found != m_images.cend()) {
        touch(assetPath);
        return *found;
    }
    if (const auto shown = m_pixmaps.constFind(assetPath); shown != m_pixmaps.cend()) {
        touch(assetPath);
        return shown->toImage();
    }
    const QString file = resolve(assetPath);
    if (file.isEmpty())
        return {};
    // Counts failed reads as well; a failure is not remembered, so the next request reads the file
    // again.
    ++m_reads;
    QImage loaded = m_reader ? m_reader(file) : decodeFile(file);
    if (loaded.isNull())
        return {};
    if (!loaded.hasAlphaChannel())
        loaded = loaded.convertToFormat(QImage::Format_RGB32);
    else
        loaded = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    keep(assetPath, loaded);
    return loaded;
}

QPixmap ImageCache::pixmap(const QString &assetPath)
{
    if (const auto found = m_pixmaps.constFind(assetPath); found != m_pixmaps.cend()) {
        touch(assetPath);
        return *found;
    }
    // image() may store the picture as an image first; the keep() below replaces that entry, so
    // its bytes are not counted twice.
    const QImage loaded = image(assetPath);
    if (loaded.isNull())
        return {};
    QPixmap result = QPixmap::fromImage(loaded);
    keep(assetPath, result); // the pixmap holds the picture now
    return result;
}

void ImageCache::remove(const QString &assetPath)
{
    forget(assetPath);
}

void ImageCache::setLimit(qint64 bytes)
{
    // A negative limit counts as 0, which drops every held picture. A later keep() still holds its
    // own, since trim() spares it.
    m_limit = std::max<qint64>(0, bytes);
    trim(QString());
}

namespace {

qint64 bytesOf(const QPixmap &pixmap)
{
    // Widened before multiplying so that a large picture cannot overflow int; 100 by 50 at 32 bits
    // is 20000 bytes.
    return qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
}

} // namespace

void ImageCache::keep(const QString &assetPath, QImage image)
{
    // Removes either form held under this path, so m_held stays the sum of the sizes in m_uses.
    forget(assetPath);
    const qint64 bytes = image.sizeInBytes();
    m_images.insert(assetPath, std::move(image));
    m_uses.insert(assetPath, Use{++m_tick, bytes});
    m_held += bytes;
    trim(assetPath);
}

void ImageCache::keep(const QString &assetPath, QPixmap pixmap)
{
    forget(assetPath);
    const qint64 bytes = bytesOf(pixmap);
    m_pixmaps.insert(assetPath, std::move(pixmap));
    m_uses.insert(assetPath, Use{++m_tick, bytes});
    m_held += bytes;
    trim(assetPath);
}

void ImageCache::touch(const QString &assetPath)
{
    if (const auto found = m_uses.find(assetPath); found != m_uses.end())
        found->tick = ++m_tick;
}

// Drops the lowest ticks until the rest fits. With a limit of 100 and sizes 40, 30 and 60, oldest
// first and the last spared, the 40 goes and 90 remain. A spared picture larger than the limit
// stays, and m_held then remains above it.
void ImageCache::trim(const QString &spared)
{
    while (m_held > m_limit) {
        // A screen uses a few dozen pictures: a scan finds the oldest faster than an ordered
        // index would be kept up to date on every use.
        auto oldest = m_uses.cend();
        for (auto it = m_uses.cbegin(); it != m_uses.cend(); ++it) {
            if (it.key() != spared && (oldest == m_uses.cend() || it->tick < oldest->tick))
                oldest = it;
        }
        if (oldest == m_uses.cend())
            return;
        forget(oldest.key());
    }
}

void ImageCache::forget(const QString &assetPath)
{
    const auto found = m_uses.constFind(assetPath);
    if (found == m_uses.cend())
        return;
    m_held -= found->bytes;
    m_images.remove(assetPath);
    m_pixmaps.remove(assetPath);
    // Erased last, because trim() passes a key that lives in m_uses; assetPath would dangle after
    // an earlier erase.
    m_uses.erase(found);
}

// Leaves m_bundle alone, so a picture still being decoded can arrive afterwards; the callers that
// change the source raise it themselves.
void ImageCache::clear()
{
    m_images.clear();
    m_pixmaps.clear();
    m_uses.clear();
    m_held = 0;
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
    // Made on the first call, which must come after the application object exists, because the
    // default folder is found from the application's path.
    static ImageCache cache(defaultAssetDir());
    return cache;
}

} // namespace ui
