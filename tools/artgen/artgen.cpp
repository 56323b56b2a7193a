// Paints every picture of the game and writes it as WebP under the given images folder.
//   vorn-artgen --out <build>/assets/images --catalogue content/catalogue.json --fonts assets/fonts
//   vorn-artgen --icon vornostle.ico   (only the Windows program's icon)
//   vorn-artgen --hicolor <folder>     (only the Linux program's icon, in the hicolor sizes)
// The output depends only on these inputs and this program: the same sources give the same files.
#include "art_common.h"
#include "art_icon.h"

#include "app/kit/pictures.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <nlohmann/json.hpp>
#include <webp/encode.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;

// Champions come back in the catalogue's deck order. Malformed JSON or a missing key throws from
// the JSON library, and main turns that into a message and exit code 1, just like an unreadable
// file.
std::vector<artgen::Champion> readChampions(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const Json catalogue = Json::parse(file.readAll().toStdString());
    // The pattern is anchored, so the whole id has to match: "ash-2" passes, while "Ash" or "a/b"
    // does not.
    static const QRegularExpression safe(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9-]+")));
    std::vector<artgen::Champion> champions;
    for (const Json &deck : catalogue.at("decks")) {
        const QString id = QString::fromStdString(deck.at("character_id").get<std::string>());
        // A deck id is read as two schools joined by a hyphen: "x-y" gives "x" and "y", while "x"
        // or "x-y-z" fails the size check below and the deck is skipped without an error.
        const QStringList schools =
            QString::fromStdString(deck.at("id").get<std::string>()).split(QLatin1Char('-'));
        if (!safe.match(id).hasMatch() || schools.size() != 2)
            continue;
        champions.push_back({id, schools[0], schools[1]});
    }
    return champions;
}

// Encodes image as WebP into file. libwebp directly rather than Qt's writer: its fast methods keep
// the whole set to a few seconds.
bool writeWebp(const QImage &image, const QString &file, int quality)
{
    const bool alpha = image.hasAlphaChannel();
    // These two formats fix the byte order in memory as R, G, B(, A) on any machine, which is what
    // the import calls below expect.
    const QImage pixels =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    WebPConfig config;
    WebPPicture picture;
    // Both calls fill in defaults, so they come before any field is set. They fail when the header
    // and the linked library have incompatible versions.
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return false;
    // qualityFor returns 92 or 84, so main's pictures take the lossy branch; 100 or more selects
    // lossless.
    const bool lossless = quality >= 100;
    if (lossless) {
        WebPConfigLosslessPreset(&config, 1);
    } else {
        config.quality = float(quality);
        config.method = 2;
    }
    config.alpha_filtering = 0;
    // The import reads use_argb, width and height to decide which planes to allocate, so all three
    // are set first.
    picture.use_argb = lossless ? 1 : 0;
    picture.width = pixels.width();
    picture.height = pixels.height();
    // The stride comes from QImage because its rows are padded to four bytes: an RGB row 5 pixels
    // wide holds 15 bytes but occupies 16.
    const int imported =
        alpha ? WebPPictureImportRGBA(&picture, pixels.constBits(), int(pixels.bytesPerLine()))
              : WebPPictureImportRGB(&picture, pixels.constBits(), int(pixels.bytesPerLine()));
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    // A failed import skips the encoder but still falls through to the cleanup below.
    bool ok = imported && WebPEncode(&config, &picture);
    // This frees only the pixel planes; the encoded bytes belong to memory and stay valid until it
    // is cleared after the write.
    WebPPictureFree(&picture);
    if (ok) {
        QFile out(file);
        ok = out.open(QIODevice::WriteOnly)
             && out.write(reinterpret_cast<const char *>(memory.mem), qint64(memory.size))
                    == qint64(memory.size);
    }
    WebPMemoryWriterClear(&memory);
    return ok;
}

// Chrome with fine gold lines takes a higher quality than the painted scenes.
int qualityFor(const QString &path)
{
    if (path.startsWith(QLatin1String("chrome/")) || path == ui::pictures::logo)
        return 92;
    return 84;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. Offscreen lets the tool run without a display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Images folder to write."),
                                 QStringLiteral("dir"));
    const QCommandLineOption catalogue(QStringLiteral("catalogue"),
                                       QStringLiteral("The catalogue (champions)."),
                                       QStringLiteral("file"));
    const QCommandLineOption fonts(
        QStringLiteral("fonts"), QStringLiteral("The shipped font folder."), QStringLiteral("dir"));
    const QCommandLineOption icon(
        QStringLiteral("icon"),
        QStringLiteral("Write only the Windows program's icon to this file."),
        QStringLiteral("file"));
    const QCommandLineOption hicolor(
        QStringLiteral("hicolor"),
        QStringLiteral("Write only the Linux program's icon, as <dir>/hicolor/<n>x<n>/apps/"
                       "vornostle.png at each size of the icon theme."),
        QStringLiteral("dir"));
    parser.addOptions({out, catalogue, fonts, icon, hicolor});
    parser.process(application);
    // The two icon modes return before the required options are checked, and this one wins if both
    // are given.
    if (parser.isSet(hicolor)) {
        const QDir folder(parser.value(hicolor));
        for (const int size : artgen::hicolorSizes) {
            // Both %1 marks take the same number, so size 48 gives hicolor/48x48/apps.
            const QString path = QStringLiteral("hicolor/%1x%1/apps").arg(size);
            if (!folder.mkpath(path)
                || !artgen::appIcon(size).save(folder.filePath(path + "/vornostle.png"))) {
                std::fprintf(stderr, "vorn-artgen: cannot write the %dx%d icon under %s\n", size,
                             size, qPrintable(folder.path()));
                return 1;
            }
        }
        return 0;
    }
    if (parser.isSet(icon)) {
        QFile file(parser.value(icon));
        const QByteArray bytes = artgen::appIconFile();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "vorn-artgen: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        return 0;
    }
    // Wrong usage exits with 2, a failed read or write with 1.
    if (!parser.isSet(out) || !parser.isSet(catalogue) || !parser.isSet(fonts)) {
        std::fprintf(stderr, "vorn-artgen: --out, --catalogue and --fonts are required\n");
        return 2;
    }

    std::vector<artgen::Job> jobs;
    try {
        const auto champions = readChampions(parser.value(catalogue));
        // Elements of an initializer list are const, so each group is copied by value; its jobs
        // can then be moved out.
        for (auto group :
             {artgen::chromeJobs(parser.value(fonts)), artgen::sceneJobs(), artgen::storyJobs(),
              artgen::tutorialJobs(), artgen::cardJobs(), artgen::championJobs(champions)})
            for (auto &job : group)
                jobs.push_back(std::move(job));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vorn-artgen: %s\n", error.what());
        return 1;
    }

    const QDir root(parser.value(out));
    // Each post-increment hands out a different index, so no job is painted twice. With 3 jobs,
    // the workers share 0, 1 and 2, and each stops on its first index of 3 or more.
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    auto work = [&] {
        for (std::size_t index = next++; index < jobs.size(); index = next++) {
            const artgen::Job &job = jobs[index];
            const QString file = root.filePath(job.path);
            // The result is not checked here: if the folder is missing, opening the file in
            // writeWebp fails and is counted below.
            QDir().mkpath(QFileInfo(file).absolutePath());
            // Several jobs paint at the same time, so a paint function must not change state
            // shared with another without locking.
            QImage image = job.paint();
            // A picture without transparency is written without an alpha plane.
            if (image.hasAlphaChannel() && image.pixelColor(0, 0).alpha() == 255
                && image.pixelColor(image.width() - 1, image.height() - 1).alpha() == 255
                && !job.path.startsWith(QLatin1String("chrome/")) && job.path != ui::pictures::logo)
                image = image.convertToFormat(QImage::Format_RGB32);
            const bool written = !image.isNull() && writeWebp(image, file, qualityFor(job.path));
            if (!written) {
                std::fprintf(stderr, "vorn-artgen: cannot write %s\n", qPrintable(file));
                ++failures;
            }
        }
    };
    // hardware_concurrency may return 0, which the outer max turns into 1; 16 cores are capped at
    // 8.
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    // Counting starts at 1 because the main thread runs work too: 8 threads means 7 in the pool.
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    // The workers hold references to jobs, next, root and failures, so all must finish before
    // failures is read or main returns.
    for (std::thread &thread : pool)
        thread.join();
    // One failed picture does not stop the others; it only changes the exit code.
    if (failures > 0)
        return 1;
    std::printf("vorn-artgen: %zu pictures in %s\n", jobs.size(), qPrintable(root.absolutePath()));
    return 0;
}
