#pragma once

#include <QImage>
#include <QString>

namespace shell {

// Decoded pictures kept on disk, so a later start maps the pixels of a picture instead of
// decoding its file again. Each entry holds the pixels of one picture file exactly as the
// picture cache keeps them (RGB32, or premultiplied ARGB32 when it has alpha) and is valid while
// the picture file keeps its size and modification time. A missing, stale, short or otherwise
// unreadable entry is decoded anew and rewritten; a folder that cannot be written only costs the
// decoding. An entry is written aside and renamed into place, never changed where it lies, so a
// picture may keep its entry mapped. Safe to use from several threads and processes at once.
class DecodedPictures
{
public:
    // folder holds the entries; it is made when the first entry is written.
    explicit DecodedPictures(QString folder);

    // The picture in file: from its entry when that is valid, else decoded (and its entry
    // written). Null when the file cannot be decoded.
    QImage read(const QString &file) const;
    // The entry file that keeps the decoded pixels of file.
    QString entryFor(const QString &file) const;

    // The picture file decoded as the picture cache keeps it.
    static QImage decode(const QString &file);

private:
    QString m_folder;
};

} // namespace shell
