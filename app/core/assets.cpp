/*
 * Locates the asset folder from the environment or the program's own place and loads whole files
 * from it, turning a failed open into an exception that carries the path and the reason.
 */
#include "app/core/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace assets {

AssetError::AssetError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

QString root()
{
    const QString sourceDir = qEnvironmentVariable("VORN_SOURCE_DIR");
    if (!sourceDir.isEmpty())
        return QDir::cleanPath(QDir(sourceDir).filePath(QStringLiteral("assets")));
    // cleanPath folds the "..", so a program in /opt/game/bin gets /opt/game/assets.
    return QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../assets")));
}

QByteArray read(const QString &assetRoot, const QString &relativePath)
{
    const QString path = QDir(assetRoot).filePath(relativePath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AssetError(
            QStringLiteral("asset %1 cannot be read: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace assets
