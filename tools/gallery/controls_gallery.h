#pragma once

#include <QString>

namespace gallery {

// Renders the controls page at 1920x1080, 1280x720 and 420x800 (narrow), in English and Russian,
// into dir as "controls-<w>x<h>-<language>-<case>.png": "capture" (a keyboard used and a pad
// connected, the keyboard's confirm being captured), "pad" (a pad only) and "no-device" (neither:
// no bindings to show). The game needs no service for it. False when a file cannot be written.
bool renderControls(const QString &dir);

} // namespace gallery
