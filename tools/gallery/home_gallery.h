#pragma once

#include <QString>

// The home screen (connected, and with a duel to resume), the help page, the lessons and the duel
// dialogs at 1920x1080, 1280x720 and 800x900, in English and Russian at text scale 1 and 1.3,
// written as "<page>-<w>x<h>-<locale>-<scale>.png" into dir. It starts keld-service ($KELD_SERVICE
// or beside the gallery) for a connected game. Returns false when a file cannot be written.
bool renderHome(const QString &dir);
