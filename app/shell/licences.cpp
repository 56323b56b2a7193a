/*
 * Keeps one program-wide list of licence entries, each pairing package names with a function that
 * yields their text. Registration fills the list with functions alone, so no licence file is
 * opened until an entry's text is asked for. Texts come either from asset files or from notices
 * compiled into the program, and a reader of the list need not know which. The shipped entries
 * must be registered before others are added, because registering them empties the list first.
 */
#include "app/shell/licences.h"

#include "app/core/assets.h"

namespace licences {

namespace {

// Made on first use, so it is ready whenever the first caller comes. It is handed out by reference
// for changes to last, and has no lock, so calls that change it must not overlap with others.
QList<Entry> &registry()
{
    static QList<Entry> entries;
    return entries;
}

// A licence text shipped as an asset; a missing file reads as a line that says so, so the page
// never fails for it.
std::function<QString()> assetText(QString assetRoot, QString relativePath)
{
    // Both strings are captured by value because the function outlives the call that made it. The
    // file is read anew on each call; nothing is cached.
    return [assetRoot, relativePath] {
        try {
            return QString::fromUtf8(assets::read(assetRoot, relativePath));
        } catch (const assets::AssetError &error) {
            // The error's own message becomes the text. Other kinds of exception are not caught
            // here and reach the caller.
            return QString::fromUtf8(error.what());
        }
    };
}

// Just the pointer is kept, so text must live as long as the entry, as a string literal does; the
// buffer of a temporary string would be gone by the time it is read.
std::function<QString()> notice(const char *text)
{
    return [text] { return QString::fromUtf8(text); };
}

} // namespace

void registerShipped(const QString &assetRoot)
{
    QList<Entry> &all = registry();
    // Prevents doubles on a second call, but also drops whatever add() has put in, so such entries
    // have to be added again afterwards.
    all.clear();
    // The name serves as both package name and file name: "NotoSans" reads fonts/NotoSans-OFL.txt.
    // A further face fits in here if its licence file follows the same pattern.
    for (const char *face : {"NotoSans", "CormorantGaramond"}) {
        const QString name = QLatin1String(face);
        all.append({{name}, assetText(assetRoot, QStringLiteral("fonts/%1-OFL.txt").arg(name))});
    }
    // Outside the loop because its file ends in -LICENSE.txt.
    all.append({{QStringLiteral("MaterialIcons")},
                assetText(assetRoot, QStringLiteral("fonts/MaterialIcons-LICENSE.txt"))});
    // The pieces of a notice are joined into one literal, so each piece needs its own space at the
    // end and a line breaks only at \n.
    all.append({{QStringLiteral("Qt")},
                notice("Qt 6 (Core, Gui, Widgets, Network, WebSockets, Svg, Multimedia)\n"
                       "Copyright (C) The Qt Company Ltd. and other contributors.\n"
                       "Used under the GNU Lesser General Public License, version 3 "
                       "(LGPL-3.0-only). The libraries are linked dynamically and may be "
                       "replaced; their sources are available from https://download.qt.io/.")});
    all.append({{QStringLiteral("QCoro")},
                notice("QCoro\nCopyright (c) Daniel Vrátil and contributors.\n"
                       "Used under the MIT License: permission is hereby granted, free of "
                       "charge, to any person obtaining a copy of this software, to deal in the "
                       "software without restriction, provided the copyright notice and this "
                       "permission notice are included in all copies or substantial portions. "
                       "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND.")});
    all.append({{QStringLiteral("qtkeychain")},
                notice("QtKeychain\nCopyright (c) Frank Osterfeld and contributors.\n"
                       "Used under the Modified BSD License (BSD-3-Clause). Redistribution and "
                       "use in source and binary forms, with or without modification, are "
                       "permitted provided the copyright notice, this list of conditions and the "
                       "disclaimer are retained. Provided \"as is\", without any warranty.")});
    all.append({{QStringLiteral("SDL2")},
                notice("Simple DirectMedia Layer 2\nCopyright (C) Sam Lantinga.\n"
                       "Used under the zlib License: provided 'as-is', without any express or "
                       "implied warranty. The origin must not be misrepresented; altered "
                       "versions must be plainly marked; this notice may not be removed.")});
    all.append({{QStringLiteral("libqrencode")},
                notice("libqrencode\nCopyright (C) Kentaro Fukuchi.\n"
                       "Used under the GNU Lesser General Public License, version 2.1 or later "
                       "(LGPL-2.1-or-later); linked dynamically, its source is available from "
                       "https://fukuchi.org/works/qrencode/.")});
    all.append({{QStringLiteral("libwebp")},
                notice("libwebp\nCopyright (c) Google Inc.\n"
                       "Used under the BSD-3-Clause License with an additional patent grant. "
                       "Redistributions must retain the copyright notice, this list of "
                       "conditions and the disclaimer. Provided \"as is\", without warranty.")});
    // Two packages share one entry, and so one text.
    all.append({{QStringLiteral("libvorbis"), QStringLiteral("libogg")},
                notice("libvorbis and libogg (the music's Ogg Vorbis decoder)\n"
                       "Copyright (c) Xiph.Org Foundation.\n"
                       "Used under the BSD-3-Clause License: redistributions must retain the "
                       "copyright notice, this list of conditions and the disclaimer; the "
                       "foundation's name may not be used to endorse derived products. Provided "
                       "\"as is\", without any warranty.")});
    all.append({{QStringLiteral("nlohmann_json")},
                notice("JSON for Modern C++\nCopyright (c) Niels Lohmann.\n"
                       "Used under the MIT License: the copyright notice and this permission "
                       "notice shall be included in all copies or substantial portions of the "
                       "software. THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY "
                       "KIND.")});
}

// Goes to the end without a check for duplicates: a package added twice is listed twice.
void add(Entry entry)
{
    registry().append(std::move(entry));
}

// Returns a copy, so the caller can go through it while the registry changes, but does not see
// entries added later. QList shares its data until one side is modified, which keeps the copy
// cheap.
QList<Entry> entries()
{
    return registry();
}

} // namespace licences
