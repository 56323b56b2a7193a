#pragma once

#include <QImage>

// Blurs shared by the game's painting and the build-time picture painter: plain QtGui, no widgets.
namespace ui {

// A Gaussian blur of image (converted to premultiplied ARGB) approximated by three box passes.
// The image keeps its size: callers leave a margin of about 3 sigma for the blur to spread into.
QImage gaussianBlur(const QImage &image, qreal sigma);
// The same blur of a coverage mask (converted to Format_Alpha8): a quarter of the work, and the
// alpha gaussianBlur would give a picture of one colour drawn with that mask.
QImage gaussianBlurAlpha(const QImage &alpha, qreal sigma);
// A blur for soft glows and shadows: wide blurs run on a reduced copy scaled back up, which looks
// the same for such shapes and costs a fraction.
QImage softBlur(const QImage &image, qreal sigma);

} // namespace ui
