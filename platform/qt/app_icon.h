// The program's icon for its windows and its tray icon: the 16 and 32 px
// pictures (each with its @2x twin for HiDPI screens), so that the tray,
// which asks for 16 or 22 px, gets the picture drawn for that size rather
// than a shrunken 32 px one.
#pragma once

#include <QIcon>

namespace velmarind {

QIcon AppIcon();

}  // namespace velmarind
