#include "app/kit/blur.h"

#include <cmath>
#include <vector>

namespace ui {

namespace {

// One box blur pass of the given radius along rows (horizontal) or columns.
void boxBlur(const QRgb *in, QRgb *out, int width, int height, int radius, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int step = horizontal ? 1 : width;
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const int start = horizontal ? line * width : line;
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int index, int sign) {
            if (index < 0 || index >= length)
                return;
            const QRgb pixel = in[start + index * step];
            sum[0] += sign * qAlpha(pixel);
            sum[1] += sign * qRed(pixel);
            sum[2] += sign * qGreen(pixel);
            sum[3] += sign * qBlue(pixel);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            out[start + i * step] = qRgba(int(sum[1] / window), int(sum[2] / window),
                                          int(sum[3] / window), int(sum[0] / window));
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

} // namespace

QImage gaussianBlur(const QImage &image, qreal sigma)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || result.isNull())
        return result;
    // Three box passes whose widths give the Gaussian's variance.
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4);
    const int smallPasses = int(std::round(m));
    const int width = result.width();
    const int height = result.height();
    std::vector<QRgb> scratch(std::size_t(width) * height);
    auto *pixels = reinterpret_cast<QRgb *>(result.bits());
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = ((pass < smallPasses ? lower : upper) - 1) / 2;
        if (radius <= 0)
            continue;
        boxBlur(pixels, scratch.data(), width, height, radius, true);
        boxBlur(scratch.data(), pixels, width, height, radius, false);
    }
    return result;
}

QImage softBlur(const QImage &image, qreal sigma)
{
    const int factor = sigma >= 8 ? 4 : (sigma >= 4 ? 2 : 1);
    if (factor == 1 || image.width() < 4 * factor || image.height() < 4 * factor)
        return gaussianBlur(image, sigma);
    const QImage small = image.scaled(image.width() / factor, image.height() / factor,
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage result = gaussianBlur(small, sigma / factor)
                        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

} // namespace ui
