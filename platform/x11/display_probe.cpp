#include "platform/x11/display_probe.h"

#include <xcb/xcb.h>

namespace velmarind {

bool X11DisplayOpens(const char* name) {
  xcb_connection_t* c = xcb_connect(name, nullptr);
  const bool ok = c != nullptr && xcb_connection_has_error(c) == 0;
  // A connection that failed is still to be given back.
  if (c != nullptr) xcb_disconnect(c);
  return ok;
}

}  // namespace velmarind
