/*
 * Turns a snapshot of the desktop's windows into the rectangle of the notification area, without
 * asking the platform itself. GetNotifyAreaRect takes the first taskbar in the list and lets
 * WalkTaskbar narrow that rectangle in place; with no taskbar it falls back to PanelCorner, which
 * goes by the work area alone.
 */
#include "tray/notify_area.h"

namespace velmarind {

bool PtInRect(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

namespace {

constexpr size_t kMaxClassName = 255;

// Depth-first over the descendants, in order. Returns false once the clock
// has been met: the walk stops there.
bool WalkTaskbar(const std::vector<DesktopWindow>& windows, Rect& rect) {
  for (const DesktopWindow& w : windows) {
    const std::string name = w.className.substr(0, kMaxClassName);
    if (name == "TrayNotifyWnd") {
      rect = w.rect;
    } else if (name == "TrayClockWClass") {
      rect.right = w.rect.left;
      return false;
    }
    // The false must pass up through each level, or a window after the clock's parent could still
    // replace rect.
    if (!WalkTaskbar(w.children, rect)) return false;
  }
  return true;
}

}  // namespace

Rect GetNotifyAreaRect(const DesktopSnapshot& desktop) {
  Rect rect;
  for (const DesktopWindow& top : desktop.topLevel) {
    if (top.className != "Shell_TrayWnd") continue;
    rect = top.rect;
    WalkTaskbar(top.children, rect);
    return rect;
  }
  return PanelCorner(desktop.screenWidth, desktop.screenHeight, desktop.workArea);
}

Rect PanelCorner(int screenWidth, int screenHeight, const Rect& workArea) {
  constexpr int kWidth = 40, kHeight = 20;
  const bool known = workArea.Width() > 0 && workArea.Height() > 0;
  // On a 1920 x 1080 screen, a work area from 30 to 1080 gives top, so the corner spans 0 to 20.
  const bool top = known && workArea.top > 0 && workArea.bottom >= screenHeight;
  const bool left = known && workArea.left > 0 && workArea.right >= screenWidth;
  Rect rect;
  rect.left = left ? 0 : screenWidth - kWidth;
  rect.top = top ? 0 : screenHeight - kHeight;
  rect.right = rect.left + kWidth;
  rect.bottom = rect.top + kHeight;
  return rect;
}

}  // namespace velmarind
