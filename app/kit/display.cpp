/*
 * Reads the platform's text scale and reduced-motion setting once, when the settings object is
 * made; the setters then lay other values over them. Each reading tries its environment variable
 * first, then Windows, then a plain default. Each setter compares before storing, so changed()
 * goes out only when the stored value differs.
 */
#include "app/kit/display.h"

#include <QSettings>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ui {

namespace {

std::optional<double> envNumber(const char *name)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

double readPlatformTextScale()
{
    // A factor outside this range is a broken setting, not a user's choice.
    constexpr double minimum = 0.5;
    // A forced factor outside 0.5 to 3.0 is passed over, not clamped: "5" leaves the decision to
    // the platform.
    constexpr double maximum = 3.0;
    if (const auto forced = envNumber("VORN_TEXT_SCALE");
        forced && *forced >= minimum && *forced <= maximum)
        return *forced;
#ifdef Q_OS_WIN
    // Windows keeps "Make text bigger" as a percentage.
    const QSettings accessibility(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"),
        QSettings::NativeFormat);
    bool ok = false;
    const int percent = accessibility.value(QStringLiteral("TextScaleFactor")).toInt(&ok);
    // 150 gives 1.5; a missing or out-of-range percentage leaves the scale at 1.
    if (ok && percent >= 100 && percent <= 225)
        return percent / 100.0;
#endif
    return 1.0;
}

bool readPlatformReducedMotion()
{
    // Once set, the variable decides alone, and every value except "0" means reduced motion,
    // "false" included.
    if (qEnvironmentVariableIsSet("VORN_REDUCED_MOTION"))
        return qEnvironmentVariable("VORN_REDUCED_MOTION") != QLatin1String("0");
#ifdef Q_OS_WIN
    BOOL animate = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0))
        return animate == FALSE;
#endif
    return false;
}

DisplaySettings::DisplaySettings()
    : m_platformTextScale(readPlatformTextScale())
    , m_platformReducedMotion(readPlatformReducedMotion())
{}

void DisplaySettings::setAppReducedMotion(bool reduced)
{
    if (m_appReducedMotion == reduced)
        return;
    m_appReducedMotion = reduced;
    Q_EMIT changed();
}

void DisplaySettings::setTextScaleOverride(std::optional<double> scale)
{
    if (m_textScaleOverride == scale)
        return;
    m_textScaleOverride = scale;
    Q_EMIT changed();
}

void DisplaySettings::setPlatformReducedMotionOverride(std::optional<bool> reduced)
{
    if (m_platformMotionOverride == reduced)
        return;
    m_platformMotionOverride = reduced;
    Q_EMIT changed();
}

DisplaySettings &displaySettings()
{
    static DisplaySettings settings;
    return settings;
}

} // namespace ui
