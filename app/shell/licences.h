#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace licences {

// One entry of the licence list the settings' licence page shows: the packages it covers and its
// text, read only when the page asks for it.
struct Entry
{
    QStringList packages;
    std::function<QString()> text;
};

// Registers the licences of what the program ships with: the two text faces and the icon font
// (their texts are the font folder's licence files under assetRoot) and the notices of the
// libraries it is built on. Calling it again replaces the earlier registration.
void registerShipped(const QString &assetRoot);
// Adds one entry (a part of the game that ships a library of its own registers it here).
void add(Entry entry);
// The registered entries in the order they were added.
QList<Entry> entries();

} // namespace licences
