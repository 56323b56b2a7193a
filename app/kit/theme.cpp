/*
 * Defines the shared look as plain data and puts it on the application. One static table of school
 * names and colours feeds the school lookups, so a deck id is read by testing its parts against
 * that table. gameTheme builds a fresh value with palette, font, text styles and style sheet;
 * installGameTheme hands the palette, font and sheet to Qt and sizes the pixmap cache. Fonts are a
 * separate step: loadFonts needs a running Qt application, and it drops the stored text layouts at
 * its end so that later measurements use the new faces.
 */
#include "app/kit/theme.h"

#include "app/kit/paint.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPixmapCache>

namespace ui {

const QList<QPair<QString, QColor>> &schoolColors()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the loops below can walk it without a copy.
    static const QList<QPair<QString, QColor>> colours = {
        {QStringLiteral("fire"), QColor::fromRgba(0xFFF47E42)},
        {QStringLiteral("water"), QColor::fromRgba(0xFF59B9DD)},
        {QStringLiteral("earth"), QColor::fromRgba(0xFFA7B66D)},
        {QStringLiteral("air"), QColor::fromRgba(0xFFB7DDF2)},
        {QStringLiteral("light"), QColor::fromRgba(0xFFFFD879)},
        {QStringLiteral("dark"), QColor::fromRgba(0xFFAD77DC)},
        {QStringLiteral("mind"), QColor::fromRgba(0xFF8F9BFF)},
    };
    return colours;
}

// Names are compared exactly, case included: "fire" is found and "Fire" is not. A linear scan is
// enough for seven entries.
std::optional<QColor> schoolColor(const QString &school)
{
    for (const auto &[name, colour] : schoolColors()) {
        if (name == school)
            return colour;
    }
    return std::nullopt;
}

QStringList knownSchools()
{
    QStringList names;
    for (const auto &entry : schoolColors())
        names.append(entry.first);
    return names;
}

QStringList deckSchools(const QString &deckId)
{
    QStringList schools;
    // The id "fire-earth" splits into two parts and both are kept. An empty id splits into one
    // empty part, which matches no school, so the result is empty. A school named twice is listed
    // twice.
    for (const QString &part : deckId.split(QLatin1Char('-'))) {
        if (schoolColor(part))
            schools.append(part);
    }
    return schools;
}

QStringList fontFiles()
{
    return {
        QStringLiteral("CormorantGaramond-Regular.ttf"),
        QStringLiteral("CormorantGaramond-SemiBold.ttf"),
        QStringLiteral("CormorantGaramond-Bold.ttf"),
        QStringLiteral("CormorantGaramond-BoldItalic.ttf"),
        QStringLiteral("NotoSans-Regular.ttf"),
        QStringLiteral("NotoSans-Bold.ttf"),
        QStringLiteral("NotoSans-Italic.ttf"),
        QStringLiteral("MaterialIcons-Regular.ttf"),
    };
}

QStringList loadFonts(const QString &fontDir)
{
    // Registering the same file twice would add a second copy of the face; remember what is in.
    static QStringList registered;
    QStringList missing;
    for (const QString &name : fontFiles()) {
        const QString file = QDir(fontDir).filePath(name);
        if (registered.contains(file))
            continue;
        // A negative id means the face was not registered. Such a file is reported but not
        // remembered, so a later call tries it again.
        if (QFontDatabase::addApplicationFont(file) < 0)
            missing.append(file);
        else
            registered.append(file);
    }
    // Texts measured before may have been laid out in a fallback face.
    forgetTextLayouts();
    return missing;
}

TextStyle displayStyle(qreal size, int weight, qreal lineHeight, const QColor &colour)
{
    return TextStyle{fonts::display, size, weight, false, colour, lineHeight};
}

TextStyle bodyStyle(qreal size, int weight, qreal lineHeight, const QColor &colour)
{
    return TextStyle{fonts::body, size, weight, false, colour, lineHeight};
}

GameTheme gameTheme()
{
    GameTheme theme;
    QPalette &p = theme.palette;
    // Both groups get the same colours, so a window that loses focus looks unchanged.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, palette::darkInk);
        p.setColor(group, QPalette::WindowText, palette::lightText);
        p.setColor(group, QPalette::Base, palette::placeholder);
        p.setColor(group, QPalette::AlternateBase, palette::darkInk);
        p.setColor(group, QPalette::Text, palette::lightText);
        p.setColor(group, QPalette::Button, palette::darkInk);
        p.setColor(group, QPalette::ButtonText, palette::lightText);
        p.setColor(group, QPalette::Highlight, palette::gold);
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::ToolTipBase, palette::darkInk);
        p.setColor(group, QPalette::ToolTipText, palette::lightText);
        p.setColor(group, QPalette::PlaceholderText, withAlpha(palette::lightText, 0.5));
        p.setColor(group, QPalette::Link, palette::gold);
        p.setColor(group, QPalette::BrightText, palette::error);
    }
    // The disabled group sets just these five roles, with the text roles faded to 45 percent.
    // Roles not set here keep the default palette's values.
    p.setColor(QPalette::Disabled, QPalette::Window, palette::darkInk);
    p.setColor(QPalette::Disabled, QPalette::Base, palette::placeholder);
    p.setColor(QPalette::Disabled, QPalette::Text, withAlpha(palette::lightText, 0.45));
    p.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(palette::lightText, 0.45));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(palette::lightText, 0.45));

    theme.font = QFont(fonts::body);
    theme.font.setPixelSize(15);
    theme.headlineMedium = displayStyle(38);
    theme.titleLarge = displayStyle(30);
    theme.bodyMedium = bodyStyle(15, 400, 1.4);
    theme.bodySmall = bodyStyle(12, 400, 1.35);
    // A style sheet cannot read the palette constants, so their values are written out: #252638 is
    // placeholder, #F2DFB4 lightText, #C9A362 gold and #131723 darkInk. A change to one of those
    // constants must be repeated here.
    theme.styleSheet = QStringLiteral(
        "QLineEdit, QTextEdit, QPlainTextEdit { background: #252638; color: #F2DFB4;"
        " border: 1px solid #C9A362; border-radius: 6px; padding: 6px 8px; }"
        "QPushButton[flat=\"true\"] { color: #F2DFB4; min-width: 48px; min-height: 44px;"
        " background: transparent; border: none; }"
        "QToolButton { color: #F2DFB4; min-width: 44px; min-height: 44px;"
        " background: transparent; border: none; }"
        "QCheckBox::indicator:checked { background: #C9A362; border: 1px solid #C9A362; }"
        "QCheckBox::indicator:unchecked { border: 1px solid #C9A362; }"
        "QToolTip { background: #131723; color: #F2DFB4; border: 1px solid #C9A362; }");
    return theme;
}

void installGameTheme(QApplication &application)
{
    const GameTheme theme = gameTheme();
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    application.setStyleSheet(theme.styleSheet);
    // The painters keep their pictures (plates, faded figures, card faces, text shadows) in the
    // pixmap cache. Qt's default of 10 MB holds barely one full-screen picture at 1920x1080, so
    // a duel frame would push out what the next one copies and paint it again; a much larger one
    // keeps every champion's and card's pictures ever painted.
    QPixmapCache::setCacheLimit(pixmapCacheKb);
}

} // namespace ui
