#pragma once

#include <QIcon>
#include <QPixmap>

namespace tarnvik {

// The picture of a channel status (a STATUS_ value): 32 x 32 pixels, a word on a
// coloured band in the upper half and nothing in the lower half, since an icon reaches
// into the next channel's row. Drawn once, then cached. Window thread.
QPixmap StatusIconPixmap(int status);

// The program's icon: a framed picture of PSK over 31.
QIcon MainIcon();
// The same, drawn at one size (the installed icon files).
QPixmap MainIconPixmap(int size);

}  // namespace tarnvik
