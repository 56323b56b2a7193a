#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace artgen {

// A small deterministic generator: the same seed paints the same picture on every machine.
class Rng
{
public:
    explicit Rng(std::uint64_t seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull)
    {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double low, double high) { return low + (high - low) * unit(); }
    int below(int count) { return int(next() % std::uint64_t(count)); }

private:
    std::uint64_t m_state;
};

std::uint64_t hashOf(const QString &text);

// One picture to paint: its path under the images folder and how to paint it.
struct Job
{
    QString path;
    std::function<QImage()> paint;
};

// Palette and school colours (the game's own).
namespace colours {
inline const QColor gold = QColor::fromRgb(0xC9, 0xA3, 0x62);
inline const QColor paleGold = QColor::fromRgb(0xF2, 0xDF, 0xB4);
inline const QColor deepGold = QColor::fromRgb(0x8A, 0x62, 0x2A);
inline const QColor ink = QColor::fromRgb(0x13, 0x17, 0x23);
inline const QColor slate = QColor::fromRgb(0x2A, 0x2F, 0x3D);
inline const QColor violet = QColor::fromRgb(0x9E, 0x37, 0xFF);
} // namespace colours
QColor schoolColour(const QString &school);
QColor mix(const QColor &a, const QColor &b, double t);
QColor withAlpha(const QColor &colour, double alpha);
QColor shade(const QColor &colour, double factor); // < 1 darker, > 1 lighter

QImage canvas(int width, int height, const QColor &fill = Qt::transparent);
void setup(QPainter &painter);

// Painting aids.
void softGlow(QPainter &painter, QPointF centre, double radius, const QColor &colour);
QImage blurred(const QImage &image, double sigma);
// A value-noise texture (grey, 0-255) of size, smooth at the given cell size, octaves summed.
QImage noise(QSize size, std::uint64_t seed, int cell, int octaves = 4);
void vignette(QPainter &painter, const QRectF &box, double strength);
void motes(QPainter &painter, Rng &rng, const QRectF &box, int count, const QColor &colour,
           double maxRadius);
// A gold metal brush running along a direction.
QLinearGradient goldBrush(QPointF from, QPointF to);
// Draws path with a soft shadow beneath it.
void dropShadow(QPainter &painter, const QPainterPath &path, QPointF offset, double sigma,
                const QColor &colour, QSize size);

// The symbol of a school, fitted in box.
QPainterPath schoolSymbol(const QString &school, const QRectF &box);

// The pictures of each group.
std::vector<Job> chromeJobs(const QString &fontDir);
std::vector<Job> sceneJobs();
std::vector<Job> storyJobs();
// The teaching pictures of the rules and lessons ("tutorial/...").
std::vector<Job> tutorialJobs();
struct Champion
{
    QString id;
    QString first;
    QString second;
};
std::vector<Job> cardJobs();
std::vector<Job> championJobs(const std::vector<Champion> &champions);

} // namespace artgen
