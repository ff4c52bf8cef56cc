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
  rect.left = desktop.screenWidth - 40;
  rect.top = desktop.screenHeight - 20;
  rect.right = desktop.screenWidth;
  rect.bottom = desktop.screenHeight;
  return rect;
}

}  // namespace velmarind
