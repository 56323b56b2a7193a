#pragma once

// What the gallery's pages share: writing a widget's picture to a PNG file, the size part of a
// page's name, and a window painted like the root window for a screen key.

#include "app/kit/widgets.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>

namespace gallery {

// Writes widget's picture to file; says so on stderr and returns false when the file cannot be
// written.
inline bool writePicture(QWidget &widget, const QString &file)
{
    if (widget.grab().save(file))
        return true;
    std::fprintf(stderr, "vornostle-gallery: cannot write %s\n", qPrintable(file));
    return false;
}

// "1280x720".
inline QString sizeName(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// A window of size painted like the root window for key, with page filling it; never on screen.
inline std::unique_ptr<ui::GameBackground> pageWindow(const QString &key, QWidget *page, QSize size)
{
    auto background = std::make_unique<ui::GameBackground>(ui::backgroundFor(key), page);
    background->setAttribute(Qt::WA_DontShowOnScreen);
    background->resize(size);
    background->show();
    return background;
}

// A card as the service describes it; a card without power (a spell that only acts) leaves the
// field out.
inline nlohmann::ordered_json card(const char *id, const char *type,
                                   std::initializer_list<const char *> schools,
                                   std::optional<int> power, const char *effect = "none")
{
    nlohmann::ordered_json value = {
        {"id", id}, {"type", type}, {"schools", nlohmann::ordered_json::array()}};
    for (const char *school : schools)
        value["schools"].push_back(school);
    if (power)
        value["power"] = *power;
    value["effect"] = effect;
    return value;
}

} // namespace gallery
