#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace assets {

// An asset file is missing, unreadable or not in its format. The message names the file.
class AssetError : public std::runtime_error
{
public:
    explicit AssetError(const QString &message);
};

// The folder the game's asset files live in: "assets" in the source tree named by the
// environment variable VORN_SOURCE_DIR when it is set (tests run from the build tree against
// the sources), otherwise "../assets" beside the program's own folder (the build tree and an
// installed program keep the program in bin/ next to assets/). Needs a QCoreApplication.
QString root();

// The bytes of the asset at relativePath (such as "i18n/en.json") under assetRoot. Throws
// AssetError when it is missing or cannot be read.
QByteArray read(const QString &assetRoot, const QString &relativePath);

} // namespace assets
