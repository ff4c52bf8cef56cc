// Where X11Desktop finds the tray host, on a real X server: the window
// manager, the panel and the panel's tray plugin are three clients of their
// own, and the plugin's window that holds the icons lies deep below the
// root, as in xfce4-panel (frame, panel, socket, plug).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/x11_desktop.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace velmarind {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Without an X server these tests skip, except where the run says they must
// execute (the run under its own Xvfb sets VELMARIND_REQUIRE_X11).
#define SkipOrFail(why)                                                   \
  do {                                                                    \
    if (std::getenv("VELMARIND_REQUIRE_X11") != nullptr) FAIL() << (why); \
    GTEST_SKIP() << (why);                                                \
  } while (0)

Window Make(Display* d, Window parent, DesktopRect r, bool map = true) {
  const Window w = XCreateSimpleWindow(d, parent, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                                       static_cast<unsigned>(r.bottom - r.top), 0, 0, 0);
  if (map) XMapWindow(d, w);
  XSync(d, False);
  return w;
}

void OwnTraySelection(Display* d, Window owner) {
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  XSetSelectionOwner(d, XInternAtom(d, name.c_str(), False), owner, CurrentTime);
  XSync(d, False);
}

// The desktop of one test: each client on a connection of its own, so that
// their windows carry different client bases, as on a real desktop. Closing
// a connection destroys its windows and gives up its selections.
class TrayHostX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    program.reset(XOpenDisplay(nullptr));
    if (!program) SkipOrFail("no X server");
    wm.reset(XOpenDisplay(nullptr));
    panel.reset(XOpenDisplay(nullptr));
    plugin.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(wm && panel && plugin);
    root = DefaultRootWindow(program.get());
  }

  // Without the program's xcb connection the server's usual resource id
  // mask applies, which is Xvfb's.
  std::optional<TrayHostPlace> Find() {
    X11Desktop desktop(program.get(), nullptr);
    return desktop.FindTrayHost();
  }

  DisplayPtr program, wm, panel, plugin;
  Window root = 0;
};

// The window manager's frame at the top of the screen holds the panel; the
// panel holds a socket, and the tray plugin (another client) docks its plug
// in the socket and owns the tray selection with a window never mapped.
TEST_F(TrayHostX11, TheHostsWindowIsFoundAtAnyDepth) {
  const Window frame = Make(wm.get(), root, {0, 0, 1024, 30});
  const Window panelWin = Make(panel.get(), frame, {0, 2, 1024, 28});
  const Window box = Make(panel.get(), panelWin, {800, 0, 1000, 26});
  const Window socket = Make(panel.get(), box, {100, 1, 160, 25});
  Make(plugin.get(), socket, {0, 0, 60, 24});
  OwnTraySelection(plugin.get(), Make(plugin.get(), DefaultRootWindow(plugin.get()), {0, 0, 1, 1}, false));
  const std::optional<TrayHostPlace> place = Find();
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->area, (DesktopRect{900, 3, 960, 27}));
  EXPECT_EQ(place->taskbar, (DesktopRect{0, 0, 1024, 30}));
}

TEST_F(TrayHostX11, PlacesOfTheHost) {
  struct Case {
    const char* name;
    bool ownerMapped;    // the selection owner is the visible window itself
    bool socketMapped;   // the socket holding the plug is on screen
    bool hasOwner;
    std::optional<TrayHostPlace> expected;
  } cases[] = {
      {"the owner's own window, deep down", true, true, true,
       TrayHostPlace{{0, 0, 1024, 30}, {900, 3, 960, 27}}},
      {"a plug in an unmapped socket is not on screen", false, false, true, std::nullopt},
      {"nobody owns the tray selection", false, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh clients for each case: closing them takes their windows away.
    wm.reset(XOpenDisplay(nullptr));
    panel.reset(XOpenDisplay(nullptr));
    plugin.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(wm && panel && plugin);
    const Window frame = Make(wm.get(), root, {0, 0, 1024, 30});
    const Window panelWin = Make(panel.get(), frame, {0, 2, 1024, 28});
    const Window socket = Make(panel.get(), panelWin, {900, 1, 960, 25}, c.socketMapped);
    const Window plug = Make(plugin.get(), socket, {0, 0, 60, 24});
    if (c.hasOwner) {
      const Window owner =
          c.ownerMapped ? plug : Make(plugin.get(), DefaultRootWindow(plugin.get()), {0, 0, 1, 1}, false);
      OwnTraySelection(plugin.get(), owner);
    }
    const std::optional<TrayHostPlace> place = Find();
    // A tray host holds the tray whether or not its window is on screen.
    EXPECT_EQ(X11Desktop(program.get(), nullptr).TrayHostPresent(), c.hasOwner);
    ASSERT_EQ(place.has_value(), c.expected.has_value());
    if (place) {
      EXPECT_EQ(place->area, c.expected->area);
      EXPECT_EQ(place->taskbar, c.expected->taskbar);
    }
  }
}

}  // namespace
}  // namespace velmarind
