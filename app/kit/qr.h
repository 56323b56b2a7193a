#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

// QR codes (ISO/IEC 18004) as the game shows them: the encoder's modules, and a square painter
// that puts them on white with a quiet zone.
namespace ui {

// The modules of one symbol, row by row from the top left; true is dark.
struct QrMatrix
{
    int side = 0;
    std::vector<bool> dark;

    bool at(int x, int y) const
    {
        return dark[std::size_t(y) * std::size_t(side) + std::size_t(x)];
    }
    bool empty() const { return side == 0; }
};

// The symbol of text, error correction level M, the smallest version that holds it. Throws
// std::invalid_argument for text the encoder cannot take (a NUL byte, or too long for any
// version).
QrMatrix qrModules(const QByteArray &text);

// The white margin kept free on every edge of a square side long: 8 % of the side.
qreal qrQuietZone(qreal side);

// Paints matrix into square: white over the whole square, the modules black inside the quiet
// zone. Module edges fall on whole device pixels, so neighbouring modules meet without seams.
void paintQr(QPainter &painter, const QRectF &square, const QrMatrix &matrix);

// The symbol of text as an image side by side pixels (for checks and the gallery).
QImage qrImage(const QByteArray &text, int side);

// A square QR code of a text. Its accessible name is the label; the matrix is encoded once per
// text, painting reuses it. A text the encoder refuses shows the white square alone.
class QrCode : public QWidget
{
    Q_OBJECT

public:
    QrCode(QString text, QString label, int side, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setLabel(const QString &label);
    QString label() const { return accessibleName(); }
    void setSide(int side);
    int side() const { return m_side; }
    const QrMatrix &matrix() const { return m_matrix; }

    QSize sizeHint() const override { return {m_side, m_side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_side = 0;
    QrMatrix m_matrix;
};

} // namespace ui
