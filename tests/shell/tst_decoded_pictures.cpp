#include "app/shell/decoded_pictures.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A picture with a gradient and, when asked, see-through parts.
QImage painted(QSize size, bool alpha, QColor colour)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? Qt::transparent : Qt::black);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, alpha ? QColor(20, 40, 60, 90) : QColor(20, 40, 60));
    painter.fillRect(QRect(QPoint(1, 1), size - QSize(2, 2)), gradient);
    return image;
}

QByteArray entryBytes(const QString &entry)
{
    QFile file(entry);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

} // namespace

// Decoded pictures on disk: an entry gives back exactly what decoding gives, only a valid entry
// of the same file is used, and anything wrong with an entry or its folder falls back to
// decoding.
class TestDecodedPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_picture = m_dir->filePath(QStringLiteral("plate.png"));
        m_store = std::make_unique<shell::DecodedPictures>(m_dir->filePath(QStringLiteral("c")));
    }

    void anEntryGivesBackTheDecodedPicture_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::newRow("opaque") << false;
        QTest::newRow("see-through") << true;
    }
    void anEntryGivesBackTheDecodedPicture()
    {
        QFETCH(bool, alpha);
        QVERIFY(painted(QSize(37, 21), alpha, Qt::red).save(m_picture));
        const QImage decoded = shell::DecodedPictures::decode(m_picture);
        QCOMPARE(decoded.format(),
                 alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);

        QCOMPARE(m_store->read(m_picture), decoded);
        const QString entry = m_store->entryFor(m_picture);
        QVERIFY(QFile::exists(entry));
        const QImage again = m_store->read(m_picture);
        QCOMPARE(again, decoded);
        QCOMPARE(again.format(), decoded.format());

        // The second read is the entry's: a pixel changed in the entry shows in the picture.
        QByteArray bytes = entryBytes(entry);
        bytes[bytes.size() - 4] = char(bytes.at(bytes.size() - 4) ^ 0x55); // a colour byte
        QVERIFY(writeBytes(entry, bytes));
        QVERIFY(m_store->read(m_picture) != decoded);
    }

    void aChangedPictureIsDecodedAnew()
    {
        QVERIFY(painted(QSize(16, 16), false, Qt::red).save(m_picture));
        QCOMPARE(m_store->read(m_picture), shell::DecodedPictures::decode(m_picture));
        // A new picture of another size under the same name.
        QVERIFY(painted(QSize(24, 12), true, Qt::blue).save(m_picture));
        const QImage now = shell::DecodedPictures::decode(m_picture);
        QCOMPARE(m_store->read(m_picture), now);
        QCOMPARE(m_store->read(m_picture), now);
    }

    void aDamagedEntryIsReplaced_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("empty") << 0;
        QTest::newRow("cut in the header") << 1;
        QTest::newRow("cut in the pixels") << 2;
        QTest::newRow("another magic") << 3;
        QTest::newRow("a huge width") << 4;
        QTest::newRow("an unknown format") << 5;
        QTest::newRow("longer than its pixels") << 6;
    }
    void aDamagedEntryIsReplaced()
    {
        QFETCH(int, damage);
        QVERIFY(painted(QSize(20, 10), true, Qt::green).save(m_picture));
        const QImage decoded = shell::DecodedPictures::decode(m_picture);
        QCOMPARE(m_store->read(m_picture), decoded);
        const QString entry = m_store->entryFor(m_picture);
        QByteArray bytes = entryBytes(entry);
        QCOMPARE(bytes.size(), 64 + 20 * 10 * 4);
        switch (damage) {
        case 0:
            bytes.clear();
            break;
        case 1:
            bytes.truncate(30);
            break;
        case 2:
            bytes.chop(5);
            break;
        case 3:
            bytes[0] = 'X';
            break;
        case 4:
            bytes[24 + 3] = char(0x7f);
            break; // the width's highest byte
        case 5:
            bytes[32] = char(QImage::Format_Mono);
            break; // the format
        case 6:
            bytes.append(16, '\0');
            break;
        }
        QVERIFY(writeBytes(entry, bytes));
        QCOMPARE(m_store->read(m_picture), decoded);
        QCOMPARE(entryBytes(entry).size(), 64 + 20 * 10 * 4);
        QCOMPARE(m_store->read(m_picture), decoded);
    }

    void withoutAnEntryThePictureIsStillDecoded()
    {
        QVERIFY(painted(QSize(8, 8), false, Qt::yellow).save(m_picture));
        const QImage decoded = shell::DecodedPictures::decode(m_picture);
        // The entries' folder cannot be made: a file stands where it would be.
        const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
        QVERIFY(writeBytes(blocked, "x"));
        const shell::DecodedPictures store(blocked + QStringLiteral("/pictures"));
        QCOMPARE(store.read(m_picture), decoded);
        QCOMPARE(store.read(m_picture), decoded);
        // No picture, or one that does not decode: a null picture and no entry.
        QVERIFY(m_store->read(m_dir->filePath(QStringLiteral("none.png"))).isNull());
        const QString broken = m_dir->filePath(QStringLiteral("broken.png"));
        QVERIFY(writeBytes(broken, "not a picture"));
        QVERIFY(m_store->read(broken).isNull());
        QVERIFY(!QFile::exists(m_store->entryFor(broken)));
    }

    void aPictureOutlivesItsEntry()
    {
        QVERIFY(painted(QSize(30, 30), true, Qt::cyan).save(m_picture));
        const QImage decoded = shell::DecodedPictures::decode(m_picture);
        m_store->read(m_picture);
        QImage kept = m_store->read(m_picture);
        // The entry is replaced (the picture changed) and then removed while kept is in use.
        QVERIFY(painted(QSize(30, 30), false, Qt::magenta).save(m_picture));
        m_store->read(m_picture);
        QVERIFY(QFile::remove(m_store->entryFor(m_picture)));
        QCOMPARE(kept, decoded);
        // A picture from an entry can be painted on like any other.
        kept.setPixelColor(0, 0, Qt::white);
        QCOMPARE(kept.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(m_store->read(m_picture), shell::DecodedPictures::decode(m_picture));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_picture;
    std::unique_ptr<shell::DecodedPictures> m_store;
};

QTEST_GUILESS_MAIN(TestDecodedPictures)
#include "tst_decoded_pictures.moc"
