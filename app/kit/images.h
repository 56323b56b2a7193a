#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ui {

// Whether a name taken from service data (a school, a character id) may become part of a picture
// path: one or more of [a-z0-9-]. Anything else builds no path and shows as a missing picture.
bool isSafeName(const QString &name);

// The game's pictures, read from the asset folder and kept decoded. A picture is named by its
// asset path ("assets/images/chrome/frame.webp"); a path that leaves the images folder, has an
// empty, "." or ".." segment, or characters outside [A-Za-z0-9_.-] is refused and reads as
// missing, never as an error. One cache for the app (images()); tests give it their own folder or
// reader. Used on the UI thread only.
//
// The cache holds at most limit() bytes of pixels: beyond that the pictures used least recently
// are dropped (a widget still showing one keeps its own copy until it lets go). The default holds
// the pictures of a screen and of the one read ahead for it; a screen seen again reads its files
// anew, which the decoded copies on disk make cheap.
class ImageCache final
{
public:
    using Reader = std::function<QImage(const QString &file)>;

    // assetDir is the folder that "assets/" in a path stands for.
    explicit ImageCache(QString assetDir);

    QString assetDir() const { return m_assetDir; }
    // Changes the folder; every cached picture is dropped and the bundle changes.
    void setAssetDir(const QString &assetDir);
    // Replaces the file reader (none: QImageReader). Drops cached pictures.
    void setReader(Reader reader);
    // Identifies the folder and reader in effect; a change means pictures must be loaded anew.
    quint64 bundle() const { return m_bundle; }

    // The file an asset path stands for, or an empty string when the path is refused.
    QString resolve(const QString &assetPath) const;
    // The picture, loaded on first use; null when the path is refused or the file is missing or
    // unreadable. A failed load is not remembered: the next call tries the file again.
    QPixmap pixmap(const QString &assetPath);
    QImage image(const QString &assetPath);
    // Forgets a picture, so its next use reads the file again.
    void remove(const QString &assetPath);
    // Reads pictures ahead of their first use: on a worker thread when the files are read by
    // the cache's own decoder, else one per event loop pass. Each is taken in on the UI thread
    // unless the cache has it by then or changed its folder or reader; a picture asked for before
    // it arrives is read on the spot as usual. Needs a running application.
    void readAhead(const QStringList &assetPaths);
    // How many times the reader was called (for tests of reload behaviour).
    int reads() const { return m_reads; }

    // The bytes of pixels kept, and the most the cache keeps before it drops pictures.
    qint64 heldBytes() const { return m_held; }
    qint64 limit() const { return m_limit; }
    // Changes the limit; pictures beyond it are dropped at once.
    void setLimit(qint64 bytes);
    // What the app's cache holds: the pictures of its largest screen, the duel (arena,
    // portraits, the card art of four schools read ahead, chrome: about 45 MiB), and the next
    // screen's as they are read; the last screen's pictures go first.
    static constexpr qint64 defaultLimit = qint64(48) << 20;

private:
    void readNextAhead();
    // Keeps picture under assetPath as the one used last and drops the least recently used
    // beyond the limit (never assetPath itself).
    void keep(const QString &assetPath, QImage image);
    void keep(const QString &assetPath, QPixmap pixmap);
    void touch(const QString &assetPath);
    void trim(const QString &spared);
    void forget(const QString &assetPath);
    void clear();

    QString m_assetDir;
    Reader m_reader;
    quint64 m_bundle = 1;
    int m_reads = 0;
    QHash<QString, QImage> m_images;
    QHash<QString, QPixmap> m_pixmaps;
    struct Use
    {
        quint64 tick = 0; // of its last use
        qint64 bytes = 0;
    };
    QHash<QString, Use> m_uses; // of every picture kept, by asset path
    quint64 m_tick = 0;
    qint64 m_held = 0;
    qint64 m_limit = defaultLimit;
    // Lives as long as the cache: work read ahead finds out whether it may still deliver.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QStringList m_toRead; // read ahead on the UI thread, one per pass
};

// The app's picture cache. Its folder is the build's or installation's "assets" beside the
// program's bin/ when that holds the generated pictures, else the asset root.
ImageCache &images();

// Where the images of a program live: "../assets" beside its folder when that has "images",
// else assets::root().
QString defaultAssetDir();

} // namespace ui
