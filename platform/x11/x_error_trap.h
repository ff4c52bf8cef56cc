// Catches the X errors of the requests made while it lives, instead of
// Xlib's default handler ending the program: windows vanish while they are
// read, and a grab another client holds is refused with BadAccess. Only the
// user-interface thread talks to the X server.
#pragma once

struct _XDisplay;

namespace velmarind {

class XErrorTrap {
 public:
  explicit XErrorTrap(_XDisplay* display);  // syncs: earlier errors are not ours
  ~XErrorTrap();                            // syncs, restores the old handler
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Syncs and tells whether an error came since the trap was set or last
  // asked; the record starts anew.
  bool ErrorSinceLastCheck();

 private:
  _XDisplay* m_display;
  void (*m_old)() = nullptr;  // Xlib's XErrorHandler, kept without its header
};

}  // namespace velmarind
