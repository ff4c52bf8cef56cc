// The desktop (platform/desktop.h) of the running Qt application: the X11
// one when Qt runs on an X11 display, the dummy one otherwise (Wayland,
// offscreen, or no application at all).
#pragma once

#include "platform/desktop.h"

struct _XDisplay;

namespace velmarind {

// Made at the first call for the running application and released just
// before the application closes its display (a Qt post routine), so that no
// grab or handle outlives the connection. After that, and without an
// application, the dummy desktop answers.
IDesktop& ApplicationDesktop();

// The application's X11 display, or null when Qt does not run on X11.
_XDisplay* ApplicationX11Display();

// Whether the X11 display that DISPLAY names can be opened; asked before
// the application is made.
bool CanOpenX11Display();

}  // namespace velmarind
