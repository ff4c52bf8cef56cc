#include "platform/x11/x_error_trap.h"

#include <X11/Xlib.h>

namespace velmarind {
namespace {

bool g_errorSeen = false;  // written by the handler, on the thread that made the request

int RecordError(Display*, XErrorEvent*) {
  g_errorSeen = true;
  return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(_XDisplay* display) : m_display(display) {
  XSync(m_display, False);
  g_errorSeen = false;
  m_old = reinterpret_cast<void (*)()>(XSetErrorHandler(RecordError));
}

XErrorTrap::~XErrorTrap() {
  XSync(m_display, False);
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_old));
}

bool XErrorTrap::ErrorSinceLastCheck() {
  XSync(m_display, False);
  const bool seen = g_errorSeen;
  g_errorSeen = false;
  return seen;
}

}  // namespace velmarind
