/*
 * Checks how GetNotifyAreaRect finds the notification area in made-up window trees, and how
 * PtInRect tests a point against the result. Each case builds a DesktopSnapshot with Win and
 * Desktop, passes it in and compares the whole rectangle. The expected answers come from a walk
 * below the taskbar that takes the notify window's rectangle and cuts its right edge at the clock.
 * With no taskbar the answer is a 40 by 20 corner of the screen, chosen from the work area. Some
 * results have their right edge left of their left edge, so PtInRect is also checked on such
 * rectangles.
 */
#include "tray/notify_area.h"

#include <gtest/gtest.h>

namespace velmarind {
namespace {

DesktopWindow Win(std::string cls, Rect r, std::vector<DesktopWindow> children = {}) {
  return DesktopWindow{std::move(cls), r, std::move(children)};
}

// The three rectangles nest: the clock lies inside the notify area, which lies inside the taskbar.
// A result cut at the clock therefore ends at x = 980, while an uncut one ends at 1020 or 1024, so
// the cases can tell them apart.
constexpr Rect kTaskbar{0, 738, 1024, 768};
constexpr Rect kNotify{880, 740, 1020, 766};
constexpr Rect kClock{980, 742, 1018, 764};

// The work area stays at its default here, which counts as not known and gives the bottom right
// corner. A test about panels has to set workArea afterwards.
DesktopSnapshot Desktop(std::vector<DesktopWindow> top) {
  DesktopSnapshot d;
  d.topLevel = std::move(top);
  d.screenWidth = 1024;
  d.screenHeight = 768;
  return d;
}

// The order of the windows matters. The walk goes depth first, a later notify window replaces an
// earlier one, and the first clock ends the walk. With the clock first, the notify window behind
// it is not reached, so the taskbar itself is cut: {0, 738, 1024, 768} becomes {0, 738, 980, 768}.
TEST(NotifyAreaRect, Rules) {
  struct Case {
    const char* name;
    DesktopSnapshot desktop;
    Rect expected;
  } cases[] = {
      {"no taskbar: corner of the screen", Desktop({Win("Other", {0, 0, 10, 10})}), {984, 748, 1024, 768}},
      {"empty desktop", Desktop({}), {984, 748, 1024, 768}},
      {"taskbar only", Desktop({Win("Shell_TrayWnd", kTaskbar)}), kTaskbar},
      {"notify area without clock", Desktop({Win("Shell_TrayWnd", kTaskbar, {Win("TrayNotifyWnd", kNotify)})}),
       kNotify},
      {"notify area up to the clock",
       Desktop({Win("Shell_TrayWnd", kTaskbar,
                    {Win("Start", {0, 740, 50, 766}),
                     Win("TrayNotifyWnd", kNotify, {Win("SysPager", {880, 740, 975, 766}), Win("TrayClockWClass", kClock)})})}),
       {880, 740, 980, 766}},
      {"clock without notify area cuts the taskbar",
       Desktop({Win("Shell_TrayWnd", kTaskbar, {Win("TrayClockWClass", kClock)})}), {0, 738, 980, 768}},
      {"windows after the clock are ignored",
       Desktop({Win("Shell_TrayWnd", kTaskbar,
                    {Win("TrayClockWClass", kClock), Win("TrayNotifyWnd", kNotify), Win("TrayClockWClass", {10, 0, 20, 0})})}),
       {0, 738, 980, 768}},
      {"depth first: a grandchild before the next child",
       Desktop({Win("Shell_TrayWnd", kTaskbar,
                    {Win("ReBar", {60, 740, 800, 766}, {Win("TrayClockWClass", {700, 740, 760, 766})}),
                     Win("TrayNotifyWnd", kNotify)})}),
       {0, 738, 700, 768}},
      {"last notify area wins",
       Desktop({Win("Shell_TrayWnd", kTaskbar, {Win("TrayNotifyWnd", {1, 2, 3, 4}), Win("TrayNotifyWnd", kNotify)})}),
       kNotify},
      {"class names differ in case",
       Desktop({Win("shell_traywnd", kTaskbar, {Win("TrayNotifyWnd", kNotify)})}), {984, 748, 1024, 768}},
      {"child names differ in case",
       Desktop({Win("Shell_TrayWnd", kTaskbar, {Win("traynotifywnd", kNotify), Win("TrayClockWclass", kClock)})}),
       kTaskbar},
      {"prefix does not match",
       Desktop({Win("Shell_TrayWnd", kTaskbar, {Win("TrayNotifyWndX", kNotify), Win("TrayClock", kClock)})}), kTaskbar},
      {"taskbar found among other top-level windows",
       Desktop({Win("Other", {0, 0, 5, 5}, {Win("TrayNotifyWnd", {1, 1, 2, 2})}), Win("Shell_TrayWnd", kTaskbar)}),
       kTaskbar},
      {"clock at or left of the area: empty rectangle",
       Desktop({Win("Shell_TrayWnd", kTaskbar, {Win("TrayNotifyWnd", kNotify), Win("TrayClockWClass", {870, 740, 900, 766})})}),
       {880, 740, 870, 766}},
      {"vertical taskbar: right edge still cut at the clock",
       Desktop({Win("Shell_TrayWnd", {974, 0, 1024, 768},
                    {Win("TrayNotifyWnd", {976, 600, 1022, 766}), Win("TrayClockWClass", {976, 730, 1022, 764})})}),
       {976, 600, 976, 766}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect r = GetNotifyAreaRect(c.desktop);
    EXPECT_EQ(r, c.expected) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(NotifyAreaRect, FallbackFollowsScreenSize) {
  DesktopSnapshot d;
  d.screenWidth = 1920;
  d.screenHeight = 1080;
  // The corner keeps its size on a larger screen: 1920 - 40 = 1880 and 1080 - 20 = 1060.
  EXPECT_EQ(GetNotifyAreaRect(d), (Rect{1880, 1060, 1920, 1080}));
}

// Both axes are decided separately. The corner moves to the top only if there is room taken at the
// top and none at the bottom, and to the left only if room is taken at the left and none at the
// right. A work area starting at y = 28 and reaching 768 gives {984, 0, 1024, 20}; with a bottom
// at 738 as well, the corner stays at the bottom.
TEST(NotifyAreaRect, WithoutTaskbarTheCornerWherePanelsKeepTheirRoom) {
  struct Case {
    const char* name;
    Rect workArea;
    Rect expected;
  } cases[] = {
      {"work area not known", {}, {984, 748, 1024, 768}},
      {"no panel", {0, 0, 1024, 768}, {984, 748, 1024, 768}},
      {"panel at the bottom", {0, 0, 1024, 738}, {984, 748, 1024, 768}},
      {"panel at the top", {0, 28, 1024, 768}, {984, 0, 1024, 20}},
      {"panels at top and bottom", {0, 28, 1024, 738}, {984, 748, 1024, 768}},
      {"panel at the left", {48, 0, 1024, 768}, {0, 748, 40, 768}},
      {"panel at the right", {0, 0, 976, 768}, {984, 748, 1024, 768}},
      {"panels at the top and the left", {48, 28, 1024, 768}, {0, 0, 40, 20}},
      {"panels at the left and the right", {48, 0, 976, 768}, {984, 748, 1024, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopSnapshot d = Desktop({Win("Other", {0, 0, 10, 10})});
    d.workArea = c.workArea;
    const Rect r = GetNotifyAreaRect(d);
    EXPECT_EQ(r, c.expected) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // A taskbar found wins over the work area.
  DesktopSnapshot d = Desktop({Win("Shell_TrayWnd", kTaskbar)});
  // This work area alone would move the corner to the top of the screen, so the result shows that
  // it is not consulted once a taskbar is found.
  d.workArea = Rect{0, 28, 1024, 768};
  EXPECT_EQ(GetNotifyAreaRect(d), kTaskbar);
}

TEST(NotifyAreaRect, EmptyRectangleHoldsNoPoint) {
  // This is the rectangle the table above expects for a clock left of the area. No x is both at
  // least 880 and below 870, and the loop runs past both edges to show it.
  const Rect empty{880, 740, 870, 766};
  for (int x = 860; x < 890; ++x) EXPECT_FALSE(PtInRect(empty, {x, 750}));
  EXPECT_FALSE(PtInRect(Rect{5, 5, 5, 9}, {5, 6}));
}

// With half-open edges, two rectangles that share an edge never both claim a point. Here x = 29 is
// the last column inside and x = 30 is already outside.
TEST(PtInRect, LeftAndTopEdgesBelongRightAndBottomDoNot) {
  const Rect r{10, 20, 30, 40};
  EXPECT_TRUE(PtInRect(r, {10, 20}));
  EXPECT_TRUE(PtInRect(r, {29, 39}));
  EXPECT_FALSE(PtInRect(r, {30, 20}));
  EXPECT_FALSE(PtInRect(r, {10, 40}));
  EXPECT_FALSE(PtInRect(r, {9, 25}));
  EXPECT_FALSE(PtInRect(r, {15, 19}));
}

}  // namespace
}  // namespace velmarind
