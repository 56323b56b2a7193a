#pragma once

#include <QObject>

#include <optional>

namespace ui {

// The two display preferences every animation and size class reads: the user's text scale and
// reduced motion. The platform is read once where Qt gives no access (Windows' text size and
// client-area animation settings); elsewhere the defaults are a scale of 1 and motion on. The
// environment variables VORN_TEXT_SCALE and VORN_REDUCED_MOTION override the platform (for
// screenshots and test runs). The game's own reduced-motion setting is set by its owner and
// adds to the platform's. One instance for the app, reached through displaySettings().
class DisplaySettings final : public QObject
{
    Q_OBJECT

public:
    DisplaySettings();

    // The factor the user's text size makes of a font size (1 = unscaled).
    double textScale() const { return m_textScaleOverride.value_or(m_platformTextScale); }
    // What the text scaler makes of a font size.
    double scaleText(double size) const { return size * textScale(); }
    // Whether animations run instantly: the game's setting or the platform's.
    bool reducedMotion() const { return m_appReducedMotion || platformReducedMotion(); }
    bool platformReducedMotion() const
    {
        return m_platformMotionOverride.value_or(m_platformReducedMotion);
    }

    // The game's own reduced-motion setting.
    void setAppReducedMotion(bool reduced);
    // Replaces the platform's text scale (none: the platform's again).
    void setTextScaleOverride(std::optional<double> scale);
    // Replaces the platform's reduced-motion flag (none: the platform's again).
    void setPlatformReducedMotionOverride(std::optional<bool> reduced);

Q_SIGNALS:
    void changed();

private:
    double m_platformTextScale = 1.0;
    bool m_platformReducedMotion = false;
    bool m_appReducedMotion = false;
    std::optional<double> m_textScaleOverride;
    std::optional<bool> m_platformMotionOverride;
};

DisplaySettings &displaySettings();

// Platform readings, exposed for the settings object and its test.
double readPlatformTextScale();
bool readPlatformReducedMotion();

} // namespace ui
