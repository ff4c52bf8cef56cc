// The tray's Qt side, offscreen: the shell's event numbers, its add, modify
// and delete, the tray host watcher, the notification-area fallback and the
// animations into the tray and back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <string>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

#include "platform/desktop.h"
#include "platform/x11/x11_desktop.h"

#include "platform/qt/qt_desktop.h"
#include "support/fake_tray_target.h"
#include "tray/qt/qt_tray_shell.h"
#include "tray/qt/tray_animation.h"
#include "tray/qt/tray_desktop.h"
#include "support/fake_tray_target.h"
#include "tray/system_tray.h"
#include "ui/ui_wait.h"

namespace velmarind {
namespace {

QIcon TestIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::red);
  return QIcon(pm);
}

using Event = std::pair<uint32_t, uint32_t>;

class QtTrayShellTest : public ::testing::Test {
 protected:
  QtTrayShellTest() {
    shell.SetTrayAvailableQuery([this] { return trayAvailable; });
    shell.SetEventCallback([this](uint32_t w, uint32_t l) { events.emplace_back(w, l); });
  }
  NotifyIconData Record(uint32_t flags, const char16_t* tip) {
    NotifyIconData d;
    d.uID = 129;
    d.uFlags = flags;
    d.uCallbackMessage = WM_ICON_NOTIFY;
    d.hIcon = 128;
    CopyToField(d.szTip, TextView(tip));
    return d;
  }

  bool trayAvailable = true;
  QtTrayShell shell{TestIcon(), ApplicationDesktop()};
  std::vector<Event> events;
};

TEST_F(QtTrayShellTest, ActivationReasonsBecomeClassicEvents) {
  ASSERT_TRUE(shell.NotifyIcon(TrayCommand::Add, Record(NIF_MESSAGE | NIF_ICON | NIF_TIP, u"Tobrelun")));
  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    std::vector<Event> expected;
  } cases[] = {
      {QSystemTrayIcon::Trigger, {{129, WM_LBUTTONDOWN}}},
      {QSystemTrayIcon::DoubleClick, {{129, WM_LBUTTONDBLCLK}}},
      {QSystemTrayIcon::Context, {{129, WM_RBUTTONDOWN}}},
      {QSystemTrayIcon::MiddleClick, {{129, 0x207}}},
      {QSystemTrayIcon::Unknown, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    events.clear();
    emit shell.TrayIcon().activated(c.reason);
    EXPECT_EQ(events, c.expected);
  }
  events.clear();
  emit shell.TrayIcon().messageClicked();
  EXPECT_EQ(events, (std::vector<Event>{{129, NIN_BALLOONUSERCLICK}}));
}

TEST_F(QtTrayShellTest, DoubleClickArrivesAsButtonDownThenDoubleClick) {
  // Qt reports the two presses of a double click as Trigger, DoubleClick.
  ASSERT_TRUE(shell.NotifyIcon(TrayCommand::Add, Record(NIF_MESSAGE | NIF_ICON, u"")));
  emit shell.TrayIcon().activated(QSystemTrayIcon::Trigger);
  emit shell.TrayIcon().activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(events, (std::vector<Event>{{129, WM_LBUTTONDOWN}, {129, WM_LBUTTONDBLCLK}}));
}

TEST_F(QtTrayShellTest, AddModifyDelete) {
  ASSERT_TRUE(shell.NotifyIcon(TrayCommand::Add, Record(NIF_MESSAGE | NIF_ICON | NIF_TIP, u"Tobrelun")));
  EXPECT_TRUE(shell.IconAdded());
  EXPECT_TRUE(shell.TrayIcon().isVisible());
  EXPECT_EQ(shell.TrayIcon().toolTip(), QStringLiteral("Tobrelun"));
  EXPECT_FALSE(shell.TrayIcon().icon().isNull());
  EXPECT_EQ(shell.TrayIcon().contextMenu(), nullptr);  // the right button asks for a repeat
  // A second add of the same icon is refused, as the classic shell does.
  EXPECT_FALSE(shell.NotifyIcon(TrayCommand::Add, Record(NIF_MESSAGE | NIF_ICON, u"")));

  EXPECT_TRUE(shell.NotifyIcon(TrayCommand::Modify, Record(NIF_TIP, u"已掌握 3")));
  EXPECT_EQ(shell.TrayIcon().toolTip(), QStringLiteral("已掌握 3"));
  // A modify without the tooltip flag leaves the tooltip alone.
  EXPECT_TRUE(shell.NotifyIcon(TrayCommand::Modify, Record(NIF_INFO, u"other")));
  EXPECT_EQ(shell.TrayIcon().toolTip(), QStringLiteral("已掌握 3"));
  // Another icon id is not ours.
  NotifyIconData other = Record(NIF_TIP, u"x");
  other.uID = 7;
  EXPECT_FALSE(shell.NotifyIcon(TrayCommand::Modify, other));

  EXPECT_TRUE(shell.NotifyIcon(TrayCommand::Delete, Record(0, u"")));
  EXPECT_FALSE(shell.IconAdded());
  EXPECT_FALSE(shell.TrayIcon().isVisible());
  EXPECT_FALSE(shell.NotifyIcon(TrayCommand::Delete, Record(0, u"")));
  EXPECT_FALSE(shell.NotifyIcon(TrayCommand::Modify, Record(NIF_TIP, u"y")));
  EXPECT_TRUE(shell.NotifyIcon(TrayCommand::Add, Record(NIF_MESSAGE | NIF_ICON | NIF_TIP, u"back")));
  EXPECT_TRUE(shell.TrayIcon().isVisible());
}

TEST_F(QtTrayShellTest, AddFailsWithoutTray) {
  trayAvailable = false;
  EXPECT_FALSE(shell.NotifyIcon(TrayCommand::Add, Record(NIF_MESSAGE | NIF_ICON | NIF_TIP, u"Tobrelun")));
  EXPECT_FALSE(shell.IconAdded());
  EXPECT_FALSE(shell.TrayIcon().isVisible());
}

TEST_F(QtTrayShellTest, HiddenStateAddsTheIconWithoutShowingIt) {
  NotifyIconData d = Record(NIF_MESSAGE | NIF_ICON | NIF_STATE, u"");
  d.dwState = d.dwStateMask = NIS_HIDDEN;
  ASSERT_TRUE(shell.NotifyIcon(TrayCommand::Add, d));
  EXPECT_TRUE(shell.IconAdded());
  EXPECT_FALSE(shell.TrayIcon().isVisible());
}

TEST(QtTrayShellIcon, ResourceIconOfTheProgram) {
  QtTrayShell shell(QIcon(), ApplicationDesktop());
  EXPECT_FALSE(shell.IconFor(128).isNull());  // ":/icons/velmarind.png"
  EXPECT_TRUE(shell.IconFor(5).isNull());
  QtTrayShell injected(TestIcon(), ApplicationDesktop());
  EXPECT_FALSE(injected.IconFor(5).isNull());
}


TEST_F(QtTrayShellTest, ClicksReachTheTargetThroughTheTray) {
  CSystemTray tray(shell);
  FakeTrayTarget target;
  target.area = Rect{700, 580, 800, 600};
  target.cursor = Point{100, 100};
  shell.SetEventCallback([&tray](uint32_t w, uint32_t l) { tray.OnIconNotify(w, l); });
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, u"Tobrelun", 128, 129, false), 1);
  tray.SetNotifyTarget(&target);

  emit shell.TrayIcon().activated(QSystemTrayIcon::Trigger);
  emit shell.TrayIcon().activated(QSystemTrayIcon::DoubleClick);
  emit shell.TrayIcon().activated(QSystemTrayIcon::Context);
  emit shell.TrayIcon().messageClicked();  // cursor on the balloon
  target.cursor = Point{750, 590};
  emit shell.TrayIcon().messageClicked();  // cursor on the icon: not a balloon click
  EXPECT_EQ(target.log, (std::vector<std::string>{"animate", "stop1", "animate", "stop1", "send 2009", "send 2008"}));

  // The boss key: away, the tray host comes back (nothing), back again.
  ASSERT_EQ(tray.DeleteIcon(), 1);
  EXPECT_FALSE(shell.TrayIcon().isVisible());
  tray.OnTaskbarCreated();
  EXPECT_FALSE(shell.TrayIcon().isVisible());
  ASSERT_EQ(tray.SetTooltip(u"5/20"), 1);
  ASSERT_EQ(tray.InsertIcon(), 1);
  EXPECT_TRUE(shell.TrayIcon().isVisible());
  EXPECT_EQ(shell.TrayIcon().toolTip(), QStringLiteral("5/20"));
}

// --- Tray host watcher ------------------------------------------------------

xcb_client_message_event_t Manager(uint32_t type, uint32_t selection, uint8_t format = 32) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE | 0x80;  // sent by another client
  ev.format = format;
  ev.type = type;
  ev.data.data32[0] = 0;
  ev.data.data32[1] = selection;
  ev.data.data32[2] = 0x400001;
  return ev;
}

// The X11 desktop's reading of the announcement, with MANAGER as atom 301
// and the tray selection as 302.
class AnnouncingDesktop final : public IDesktop {
 public:
  std::optional<TrayHostPlace> FindTrayHost() override { return std::nullopt; }
  bool TrayHostPresent() override { return false; }
  bool IsTrayHostAnnouncement(const void* ev) const override { return X11Desktop::IsManagerMessage(ev, 301, 302); }
  bool GrabBossKey() override { return false; }
  void ReleaseBossKey() override {}
  bool BossKeyGrabbed() const override { return false; }
  bool IsBossKeyPress(const void*) override { return false; }
};

TEST(TrayHostWatcher, ManagerMessageForTheTraySelectionCallsBack) {
  int calls = 0;
  AnnouncingDesktop desktop;
  TrayHostWatcher watcher([&calls] { ++calls; }, &desktop);
  struct Case {
    const char* name;
    QByteArray type;
    xcb_client_message_event_t ev;
    int calls;
  } cases[] = {
      {"tray host took the selection", "xcb_generic_event_t", Manager(301, 302), 1},
      {"another selection", "xcb_generic_event_t", Manager(301, 999), 0},
      {"another message", "xcb_generic_event_t", Manager(300, 302), 0},
      {"not 32-bit data", "xcb_generic_event_t", Manager(301, 302, 8), 0},
      {"not an xcb event", "windows_generic_MSG", Manager(301, 302), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls = 0;
    qintptr result = 0;
    EXPECT_FALSE(watcher.nativeEventFilter(c.type, &c.ev, &result));  // Qt sees it too
    EXPECT_EQ(calls, 0);  // not from inside the filter
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, c.calls);
  }
  xcb_generic_event_t other{};
  other.response_type = XCB_PROPERTY_NOTIFY;
  qintptr result = 0;
  EXPECT_FALSE(watcher.nativeEventFilter("xcb_generic_event_t", &other, &result));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(TrayHostWatcher, InertWithoutX11) {
  int calls = 0;
  DummyDesktop desktop;
  TrayHostWatcher watcher([&calls] { ++calls; }, &desktop);
  auto ev = Manager(0, 0);
  qintptr result = 0;
  EXPECT_FALSE(watcher.nativeEventFilter("xcb_generic_event_t", &ev, &result));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

// --- Notification area without a tray host -------------------------------------

TEST(TrayDesktop, WithoutTrayHostTheCornerOfThePrimaryScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (bool iconWithoutTrayWindow : {false, true}) {
    SCOPED_TRACE(iconWithoutTrayWindow ? "icon without a tray window" : "icon on a tray window");
    const DesktopSnapshot snap = ReadDesktopSnapshot(iconWithoutTrayWindow);
    EXPECT_TRUE(snap.topLevel.empty());
    EXPECT_EQ(snap.screenWidth, screen.width());
    EXPECT_EQ(snap.screenHeight, screen.height());
    EXPECT_EQ(NotifyAreaRectNow(iconWithoutTrayWindow),
              (Rect{screen.width() - 40, screen.height() - 20, screen.width(), screen.height()}));
    const QRect q = NotifyAreaQRect(iconWithoutTrayWindow);
    EXPECT_EQ(q, QRect(screen.width() - 40, screen.height() - 20, 40, 20));
  }
}

// --- Animations ------------------------------------------------------------

// Each test has an animator of its own, as the main dialog has.
class TrayAnimation : public ::testing::Test {
 protected:
  TrayAnimator animator;
};

// A window that goes while its outline is on the way gets no continuation:
// the next animation, which ends the old one at once, must not call into it.
TEST_F(TrayAnimation, AWindowGoneBeforeItsOutlineArrivesGetsNoContinuation) {
  int ran = 0;
  for (bool toTray : {true, false}) {
    SCOPED_TRACE(toTray ? "to the tray" : "from the tray");
    {
      QWidget window;
      window.setGeometry(100, 120, 300, 200);
      window.show();
      if (toTray) {
        AnimateToTray(animator, &window, [&] { ++ran; });
      } else {
        AnimateFromTray(animator, &window, [&] { ++ran; });
      }
      ASSERT_TRUE(animator.Running());
    }
    QWidget next;
    next.show();
    AnimateToTray(animator, &next);
    ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
    EXPECT_EQ(ran, 0);
  }
}

// The owner that goes takes its outline and the continuation with it: the
// outline window is gone at once and nothing runs later.
TEST_F(TrayAnimation, AnAnimatorGoneInFlightLeavesNoOutlineAndRunsNothing) {
  QWidget window;
  window.setGeometry(100, 120, 300, 200);
  window.show();
  const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
  int ran = 0;
  {
    TrayAnimator owned;
    AnimateToTray(owned, &window, [&] { ++ran; });
    ASSERT_TRUE(owned.Running());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore + 1);  // the outline
  }
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
  // The other animator plays on meanwhile, untouched.
  AnimateToTray(animator, &window);
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayAnimation, ToTrayHidesAndFromTrayShowsAtTheSamePlace) {
  QWidget window;
  window.setGeometry(100, 120, 300, 200);
  window.show();
  ASSERT_TRUE(window.isVisible());
  const QRect before = window.geometry();

  bool hidden = false;
  AnimateToTray(animator, &window, [&] { hidden = !window.isVisible(); });
  // The outline is on its way; the window goes when it arrives.
  EXPECT_TRUE(animator.Running());
  EXPECT_TRUE(window.isVisible());
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(window.isVisible());
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_FALSE(window.windowHandle()->isVisible());
  AnimateToTray(animator, &window);  // hiding twice...
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_FALSE(window.isVisible());

  window.move(400, 300);  // moved while hidden: it still comes back where it left
  AnimateFromTray(animator, &window);  // ...and showing once leaves it shown
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.windowHandle()->isVisible());
  EXPECT_TRUE(window.isWindow());
  EXPECT_EQ(window.geometry(), before);

  AnimateFromTray(animator, &window);  // already shown: shown again
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry(), before);
}

TEST_F(TrayAnimation, TheCallsRunNoEventLoopOfTheirOwn) {
  QWidget window;
  window.setGeometry(100, 120, 300, 200);
  window.show();
  // A timer due at once must not fire inside the calls: they only start the
  // outline and return.
  int fired = 0;
  QTimer::singleShot(0, [&] { ++fired; });
  AnimateToTray(animator, &window);
  EXPECT_EQ(fired, 0);
  AnimateFromTray(animator, &window);  // finishes the first outline at once, then starts
  EXPECT_EQ(fired, 0);
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayAnimation, ModalDialogKeepsRunningWhileInTheTray) {
  QDialog dlg;
  dlg.setGeometry(50, 50, 200, 150);
  bool hiddenWhileRunning = false;
  bool shownAgain = false;
  QTimer::singleShot(0, &dlg, [&] {
    AnimateToTray(animator, &dlg, [&] {
      hiddenWhileRunning = !dlg.isVisible();
      AnimateFromTray(animator, &dlg, [&] {
        shownAgain = dlg.isVisible();
        dlg.done(5);
      });
    });
  });
  EXPECT_EQ(dlg.exec(), 5);  // a hide that ended the modal run would give 0 here
  EXPECT_TRUE(hiddenWhileRunning);
  EXPECT_TRUE(shownAgain);
}

TEST_F(TrayAnimation, ContinuationsRunOnceInTheOrderTheOutlinesStarted) {
  std::vector<int> log;
  // Empty and reversed rectangles (a clock left of the area) are drawn as a
  // small outline instead of failing.
  animator.Play(QRect(10, 10, 300, 200), QRect(QPoint(900, 740), QPoint(850, 767)), [&] { log.push_back(1); });
  EXPECT_TRUE(log.empty());
  animator.Play(QRect(), QRect(0, 0, 1, 1), [&] { log.push_back(2); });
  EXPECT_EQ(log, (std::vector<int>{1}));  // the first arrived at once
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  animator.Finish();  // nothing plays: nothing more runs
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(TrayAnimation, AMinimisedWindowComesBackNormal) {
  QWidget window;
  window.setGeometry(100, 120, 300, 200);
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  AnimateFromTray(animator, &window);
  ASSERT_TRUE(testing::WaitForTrayAnimation(animator));
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace velmarind
