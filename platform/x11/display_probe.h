// Whether an X11 display can be opened, asked before Qt tries: Qt ends the
// process when its X11 platform finds no display.
#pragma once

namespace velmarind {

// name: the display's name (as DISPLAY gives it); null for DISPLAY itself.
bool X11DisplayOpens(const char* name);

}  // namespace velmarind
