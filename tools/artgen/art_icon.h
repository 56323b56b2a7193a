#pragma once

#include <QByteArray>
#include <QImage>

namespace artgen {

// The program's icon at size x size pixels, for Windows (appIconFile) and Linux (the hicolor
// sizes) alike.
QImage appIcon(int size);
// The sizes of the icon theme the Linux program's icon is installed at.
inline constexpr int hicolorSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
// The icon file: 16, 24, 32, 48, 64, 128 and 256 pixels, all 32-bit; 256 stored as PNG, the
// others as bitmaps.
QByteArray appIconFile();

} // namespace artgen
