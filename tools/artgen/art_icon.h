#pragma once

#include <QByteArray>
#include <QImage>

namespace artgen {

// The Windows program's icon at size x size pixels.
QImage appIcon(int size);
// The icon file: 16, 24, 32, 48, 64, 128 and 256 pixels, all 32-bit; 256 stored as PNG, the
// others as bitmaps.
QByteArray appIconFile();

} // namespace artgen
