#include "app/kit/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

// Divides sums of at most 255 * window by window with a multiply and a shift; exact for every
// sum a blur pass makes (they stay far below 2^32 / window).
struct Divider
{
    explicit Divider(int window)
        : factor((quint64(1) << 32) / quint64(window) + 1)
    {}
    int operator()(int sum) const { return int((quint64(sum) * factor) >> 32); }
    quint64 factor;
};

// One box blur pass of the given radius along each row: every output value is the mean of the
// 2 * radius + 1 values around it, pixels past the ends counting as transparent. The channels
// of a pixel are blurred alike, so the pass runs over bytes; rows are stride bytes apart.
template<int Channels>
void boxBlurRows(const uchar *in, uchar *out, int width, int height, std::size_t stride, int radius)
{
    const Divider divide(2 * radius + 1);
    for (int row = 0; row < height; ++row) {
        const uchar *line = in + row * stride;
        uchar *target = out + row * stride;
        int sum[Channels] = {};
        for (int i = 0; i <= std::min(radius, width - 1); ++i) {
            for (int c = 0; c < Channels; ++c)
                sum[c] += line[Channels * i + c];
        }
        for (int i = 0; i < width; ++i) {
            for (int c = 0; c < Channels; ++c)
                target[Channels * i + c] = uchar(divide(sum[c]));
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0) {
                for (int c = 0; c < Channels; ++c)
                    sum[c] -= line[Channels * leaving + c];
            }
            if (entering < width) {
                for (int c = 0; c < Channels; ++c)
                    sum[c] += line[Channels * entering + c];
            }
        }
    }
}

// The same pass down each column, walking the rows in order with one running sum per column
// and channel, so the picture is read the way it lies in memory.
template<int Channels>
void boxBlurColumns(const uchar *in, uchar *out, int width, int height, std::size_t stride,
                    int radius, std::vector<int> &sums)
{
    const Divider divide(2 * radius + 1);
    const std::size_t count = std::size_t(width) * Channels;
    sums.assign(count, 0);
    int *sum = sums.data();
    for (int row = 0; row <= std::min(radius, height - 1); ++row) {
        const uchar *line = in + row * stride;
        for (std::size_t k = 0; k < count; ++k)
            sum[k] += line[k];
    }
    for (int row = 0; row < height; ++row) {
        uchar *target = out + row * stride;
        for (std::size_t k = 0; k < count; ++k)
            target[k] = uchar(divide(sum[k]));
        const int leaving = row - radius;
        const int entering = row + radius + 1;
        if (leaving >= 0) {
            const uchar *line = in + leaving * stride;
            for (std::size_t k = 0; k < count; ++k)
                sum[k] -= line[k];
        }
        if (entering < height) {
            const uchar *line = in + entering * stride;
            for (std::size_t k = 0; k < count; ++k)
                sum[k] += line[k];
        }
    }
}

// Three box passes whose widths give the Gaussian's variance, on an image of Channels bytes a
// pixel, in place.
template<int Channels>
void blurInPlace(QImage &image, qreal sigma)
{
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4);
    const int smallPasses = int(std::round(m));
    const int width = image.width();
    const int height = image.height();
    const std::size_t stride = std::size_t(image.bytesPerLine());
    std::vector<uchar> scratch(stride * height);
    std::vector<int> sums;
    uchar *pixels = image.bits();
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = ((pass < smallPasses ? lower : upper) - 1) / 2;
        if (radius <= 0)
            continue;
        boxBlurRows<Channels>(pixels, scratch.data(), width, height, stride, radius);
        boxBlurColumns<Channels>(scratch.data(), pixels, width, height, stride, radius, sums);
    }
}

} // namespace

QImage gaussianBlur(const QImage &image, qreal sigma)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || result.isNull())
        return result;
    blurInPlace<4>(result, sigma);
    return result;
}

QImage gaussianBlurAlpha(const QImage &alpha, qreal sigma)
{
    QImage result = alpha.convertToFormat(QImage::Format_Alpha8);
    if (sigma <= 0 || result.isNull())
        return result;
    blurInPlace<1>(result, sigma);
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
