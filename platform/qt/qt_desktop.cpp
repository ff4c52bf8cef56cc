/*
 * Chooses the desktop on first use and keeps it in g_desktop until the post routine drops it; from
 * then on g_released stops a new one from being made on a closing display.
 */
#include "platform/qt/qt_desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

#include "platform/x11/display_probe.h"
#include "platform/x11/x11_desktop.h"

namespace velmarind {
namespace {

// The desktop of the running application; empty before the first call and
// after the application's post routines ran.
std::unique_ptr<IDesktop> g_desktop;
bool g_released = false;

// Null without a QGuiApplication or when Qt runs on another platform than X11.
QNativeInterface::QX11Application* X11Interface() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return gui != nullptr ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

void ReleaseDesktop() {
  g_desktop.reset();
  g_released = true;
}

}  // namespace

_XDisplay* ApplicationX11Display() {
  auto* x11 = X11Interface();
  return x11 != nullptr ? x11->display() : nullptr;
}

bool CanOpenX11Display() { return X11DisplayOpens(nullptr); }

IDesktop& ApplicationDesktop() {
  static DummyDesktop dummy;
  if (g_desktop) return *g_desktop;
  // Nothing is stored here, so a call before the application exists does not fix the dummy for
  // later calls.
  if (g_released || QCoreApplication::instance() == nullptr) return dummy;
  if (auto* x11 = X11Interface(); x11 != nullptr && x11->display() != nullptr) {
    g_desktop = std::make_unique<X11Desktop>(x11->display(), x11->connection());
  } else {
    g_desktop = std::make_unique<DummyDesktop>();
  }
  // Reached once at most, as g_desktop is set from here until the release.
  qAddPostRoutine(ReleaseDesktop);
  return *g_desktop;
}

}  // namespace velmarind
