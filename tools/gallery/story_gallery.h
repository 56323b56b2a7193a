#pragma once

#include <QString>

namespace gallery {

// The story's pages over a guest signed in to a keld-service the gallery starts with its
// test-control routes: the campaign screen for a new player, with a locked chapter's dialog and
// with a decision open; the scene reader (narration, a speaker, a picture) and the ending; the
// result screen for a bot win, a bot loss and a story win with its decision and the nickname
// form. Each at 1920x1080, 1280x720 and 600x900 in English and Russian, written as
// "<page>-<w>x<h>-<language>.png" into dir; the campaign with its decision, the reader and the
// story result also at text scale 1.3 ("<page>-text130-..."). False when a page cannot be made
// or written.
bool renderStory(const QString &dir);

} // namespace gallery
