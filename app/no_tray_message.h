// The box shown when no tray host took the icon: how the bubbles come, and
// how the dialog comes back on this desktop. The boss key is named only
// where it is known to work (the X11 grab on an X11 session, or a shortcut
// the desktop bound); the menu entry only for an installed copy, which has
// one; the command always.
#pragma once

#include "core/text.h"

namespace velmarind {

struct NoTrayWays {
  bool bossKeyWorks = false;  // grabbed on X11, or bound by the desktop
  bool menuEntry = false;     // an installed copy: the desktop's menu lists it
};

Text NoTrayMessage(const NoTrayWays& ways);

}  // namespace velmarind
