// Where the notification area is on the screen, from a list of the tray
// host's windows with their class names and rectangles.
#pragma once

#include <string>
#include <vector>

namespace velmarind {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};
struct Point {
  int x = 0, y = 0;
};
// Left and top edges belong to the rectangle, right and bottom do not.
bool PtInRect(const Rect& r, Point p);

struct DesktopWindow {
  std::string className;
  Rect rect;
  std::vector<DesktopWindow> children;  // in the platform's order
};

// Top-level windows of the desktop that may hold the taskbar, and the
// primary screen's size.
struct DesktopSnapshot {
  std::vector<DesktopWindow> topLevel;
  int screenWidth = 0;
  int screenHeight = 0;
};

// The notification-area rectangle: the "TrayNotifyWnd" inside the
// "Shell_TrayWnd" taskbar up to the left edge of the "TrayClockWClass"
// clock; the taskbar itself without them; the 40 x 20 bottom-right corner of
// the screen without a taskbar.
Rect GetNotifyAreaRect(const DesktopSnapshot& desktop);

}  // namespace velmarind
