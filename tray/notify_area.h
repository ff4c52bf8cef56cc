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

// Top-level windows of the desktop that may hold the taskbar, the primary
// screen's size and its work area (the screen less the room the panels
// keep for themselves; empty when not known).
struct DesktopSnapshot {
  std::vector<DesktopWindow> topLevel;
  int screenWidth = 0;
  int screenHeight = 0;
  Rect workArea;
};

// The notification-area rectangle: the "TrayNotifyWnd" inside the
// "Shell_TrayWnd" taskbar up to the left edge of the "TrayClockWClass"
// clock; the taskbar itself without them; without a taskbar, the 40 x 20
// corner of the screen where the panels are (PanelCorner).
Rect GetNotifyAreaRect(const DesktopSnapshot& desktop);

// The 40 x 20 corner of the screen on the panels' side: at the top when the
// work area leaves out a strip at the top of the screen and none at the
// bottom, else at the bottom; at the left when it leaves out a strip at the
// left and none at the right, else at the right (a tray sits at the right
// end of a panel across the screen). Without panels, or without a known
// work area, the bottom-right corner.
Rect PanelCorner(int screenWidth, int screenHeight, const Rect& workArea);

}  // namespace velmarind
