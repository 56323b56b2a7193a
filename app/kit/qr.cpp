/*
 * Encodes text into a grid of dark and light modules with libqrencode and paints that grid with
 * sharp edges. qrModules does the encoding and throws on refused text; paintQr draws a finished
 * matrix and treats an empty one as a blank white square. The widget encodes when its text changes
 * and keeps the matrix for later paints, while qrImage encodes on every call and lets the
 * exception through.
 */
#include "app/kit/qr.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace ui {

namespace {

struct QrFree
{
    // The symbol is allocated by the library, so it must go back through QRcode_free rather than
    // delete.
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

QrMatrix qrModules(const QByteArray &text)
{
    // The encoder reads a C string and would stop at the first NUL, giving a valid code for a
    // shortened text.
    if (text.contains('\0'))
        throw std::invalid_argument("a QR text cannot hold a NUL byte");
    // Version 0: the encoder picks the smallest version; case-sensitive 8-bit data.
    const std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code || code->width <= 0)
        throw std::invalid_argument("the text does not fit in a QR code");
    QrMatrix matrix;
    matrix.side = code->width;
    const std::size_t count = std::size_t(code->width) * std::size_t(code->width);
    matrix.dark.resize(count);
    // Bit 0 of each byte is the module's colour; the other bits describe what the module is.
    for (std::size_t i = 0; i < count; ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

qreal qrQuietZone(qreal side)
{
    return 0.08 * side;
}

void paintQr(QPainter &painter, const QRectF &square, const QrMatrix &matrix)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.fillRect(square, Qt::white);
    if (!matrix.empty()) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The margin is taken from the width for both directions, so the rectangle has to be
        // square.
        const qreal quiet = qrQuietZone(square.width());
        const qreal origin = square.left() + quiet;
        const qreal top = square.top() + quiet;
        const qreal module = (square.width() - 2 * quiet) / matrix.side;
        // Edge k of the grid, on a whole device pixel.
        const auto edge = [ratio, module](qreal start, int k) {
            // Each edge is rounded from its index instead of adding up rounded widths, so errors
            // do not build up and neighbours share the same edge. With side 100, 25 modules and
            // ratio 1, a module is 84 / 25 = 3.36; edges 0 to 3 fall at 8, 11, 15 and 18, so
            // modules are 3 or 4 pixels wide.
            return std::round((start + k * module) * ratio) / ratio;
        };
        QPainterPath dark;
        for (int y = 0; y < matrix.side; ++y) {
            const qreal y0 = edge(top, y);
            const qreal y1 = edge(top, y + 1);
            int x = 0;
            while (x < matrix.side) {
                if (!matrix.at(x, y)) {
                    ++x;
                    continue;
                }
                // Adjacent dark modules in a row become one rectangle, which keeps the path small.
                const int run = x;
                while (x < matrix.side && matrix.at(x, y))
                    ++x;
                const qreal x0 = edge(origin, run);
                const qreal x1 = edge(origin, x);
                dark.addRect(QRectF(x0, y0, x1 - x0, y1 - y0));
            }
        }
        dark.setFillRule(Qt::WindingFill);
        painter.fillPath(dark, Qt::black);
    }
    painter.restore();
}

QImage qrImage(const QByteArray &text, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintQr(painter, QRectF(0, 0, side, side), qrModules(text));
    return image;
}

QrCode::QrCode(QString text, QString label, int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setObjectName(QStringLiteral("qr-code"));
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    setFixedSize(m_side, m_side);
    setText(text);
}

void QrCode::setText(const QString &text)
{
    // An empty matrix does not count as done: the constructor's first call encodes even an empty
    // text, and a refused text is tried again.
    if (text == m_text && !m_matrix.empty())
        return;
    m_text = text;
    try {
        m_matrix = qrModules(text.toUtf8());
    } catch (const std::invalid_argument &) {
        // Clearing the matrix keeps the previous text's code from staying on screen under the new
        // text.
        m_matrix = {};
    }
    update();
}

void QrCode::setLabel(const QString &label)
{
    if (label != accessibleName())
        setAccessibleName(label);
}

void QrCode::setSide(int side)
{
    if (side == m_side)
        return;
    m_side = side;
    setFixedSize(m_side, m_side);
    updateGeometry();
    // The matrix does not depend on the side, so a resize repaints without encoding again.
    update();
}

void QrCode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintQr(painter, QRectF(0, 0, m_side, m_side), m_matrix);
}

} // namespace ui
