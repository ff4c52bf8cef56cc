// The Qt tray shell on the notification road (the icon on the D-Bus tray),
// offscreen, with a recording notification server: balloons become one
// notification at a time, its default action becomes the balloon click,
// Qt's own balloon click is not used, and the X11 road is left as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <utility>
#include <vector>

#include "platform/qt/qt_desktop.h"
#include "support/fake_notification_server.h"
#include "support/fake_tray_target.h"
#include "tray/qt/dbus_notifications.h"
#include "tray/qt/qt_tray_shell.h"
#include "tray/system_tray.h"

namespace velmarind {
namespace {

QIcon RedIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::red);
  return QIcon(pm);
}

using Event = std::pair<uint32_t, uint32_t>;

class NotificationRoadTest : public ::testing::Test {
 protected:
  NotificationRoadTest() {
    shell.SetTrayAvailableQuery([] { return true; });
    shell.SetEventCallback([this](uint32_t w, uint32_t l) { events.emplace_back(w, l); });
    tray.SetNotifyTarget(&target);
  }
  int Create() { return tray.Create(WM_ICON_NOTIFY, u"Tobrelun", 128, 129, false); }

  FakeNotificationServer server;
  QtTrayShell shell{RedIcon(), BubbleRoad::DesktopNotification, &server};
  CSystemTray tray{shell};
  FakeTrayTarget target;
  std::vector<Event> events;
};

TEST_F(NotificationRoadTest, BalloonsBecomeOneNotificationAtATime) {
  ASSERT_EQ(Create(), 1);
  EXPECT_TRUE(shell.BalloonsApartFromIcon());
  EXPECT_TRUE(server.calls.empty());  // the icon alone shows no bubble

  ASSERT_EQ(tray.ShowBalloonTip(u"hint", nullptr, 0, 20), 1);
  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_FALSE(server.Last().close);
  EXPECT_EQ(server.Last().id, 0u);
  EXPECT_EQ(server.Last().content.body, u"hint");
  EXPECT_EQ(server.Last().content.expireMs, 20000);
  EXPECT_EQ(server.Last().content.programIcon, 128u);
  shell.OnNotifyAnswered(true, 31);

  ASSERT_EQ(tray.ShowBalloonTip(u"行く & 来る", nullptr, 0, 10), 1);
  EXPECT_EQ(server.Last().id, 31u);
  EXPECT_EQ(server.Last().content.body, u"行く &amp; 来る");
  shell.OnNotifyAnswered(true, 31);
  // The tooltip is the icon's, not the bubble's.
  ASSERT_EQ(tray.SetTooltip(u"已显示单词数:1"), 1);
  EXPECT_EQ(server.calls.size(), 2u);
  EXPECT_EQ(shell.TrayIcon().toolTip(), QStringLiteral("已显示单词数:1"));

  // An empty bubble takes the one on screen away.
  ASSERT_EQ(tray.ShowBalloonTip(u"", nullptr, 0, 10), 1);
  ASSERT_EQ(server.calls.size(), 3u);
  EXPECT_TRUE(server.Last().close);
  EXPECT_EQ(server.Last().id, 31u);
}

TEST_F(NotificationRoadTest, TheDefaultActionMastersWhereverTheCursorIs) {
  ASSERT_EQ(Create(), 1);
  tray.ShowBalloonTip(u"w01", nullptr, 0, 10);
  shell.OnNotifyAnswered(true, 5);
  shell.SetEventCallback([this](uint32_t w, uint32_t l) {
    events.emplace_back(w, l);
    tray.OnIconNotify(w, l);
  });
  // The cursor on the notification-area rectangle: no matter.
  target.cursor = Point{target.area.left + 1, target.area.top + 1};

  shell.OnNotificationAction(6, QStringLiteral("default"));  // another program's
  shell.OnNotificationAction(5, QStringLiteral("reply"));
  EXPECT_TRUE(events.empty());
  shell.OnNotificationAction(5, QStringLiteral("default"));
  EXPECT_EQ(events, (std::vector<Event>{{129, NIN_BALLOONUSERCLICK}}));
  EXPECT_EQ(target.log, std::vector<std::string>{"send 2008"});

  // Qt's own balloon click is not ours on this road.
  events.clear();
  emit shell.TrayIcon().messageClicked();
  EXPECT_TRUE(events.empty());

  // The icon's clicks are as on the X11 tray (Activate, ContextMenu).
  emit shell.TrayIcon().activated(QSystemTrayIcon::Trigger);
  emit shell.TrayIcon().activated(QSystemTrayIcon::Context);
  EXPECT_EQ(events, (std::vector<Event>{{129, WM_LBUTTONDOWN}, {129, WM_RBUTTONDOWN}}));
}

TEST_F(NotificationRoadTest, ClosedByHandNothingHappensAndTheNextBubbleIsNew) {
  ASSERT_EQ(Create(), 1);
  tray.ShowBalloonTip(u"w01", nullptr, 0, 10);
  shell.OnNotifyAnswered(true, 8);
  shell.OnNotificationClosed(8);
  EXPECT_TRUE(events.empty());
  shell.OnNotificationAction(8, QStringLiteral("default"));
  EXPECT_TRUE(events.empty());
  tray.ShowBalloonTip(u"w02", nullptr, 0, 10);
  EXPECT_EQ(server.Last().id, 0u);
}

TEST_F(NotificationRoadTest, DeletingTheIconTakesItsBubbleAway) {
  ASSERT_EQ(Create(), 1);
  tray.ShowBalloonTip(u"w01", nullptr, 0, 10);
  shell.OnNotifyAnswered(true, 9);
  ASSERT_EQ(tray.DeleteIcon(), 1);
  ASSERT_EQ(server.calls.size(), 2u);
  EXPECT_TRUE(server.Last().close);
  EXPECT_EQ(server.Last().id, 9u);
  // Back again (the boss key's second press): bubbles start anew.
  ASSERT_EQ(tray.InsertIcon(), 1);
  EXPECT_EQ(server.calls.size(), 2u);
  tray.ShowBalloonTip(u"w02", nullptr, 0, 10);
  EXPECT_EQ(server.Last().id, 0u);
  EXPECT_FALSE(server.Last().close);
}

TEST_F(NotificationRoadTest, AnotherServerForgetsTheOldBubble) {
  ASSERT_EQ(Create(), 1);
  tray.ShowBalloonTip(u"w01", nullptr, 0, 10);
  shell.OnNotifyAnswered(true, 4);
  EXPECT_EQ(server.capsAsked, 1);
  shell.OnNotificationServerChanged();
  tray.ShowBalloonTip(u"w02", nullptr, 0, 10);
  EXPECT_EQ(server.Last().id, 0u);
  EXPECT_EQ(server.capsAsked, 2);
}

// Panels open the icon's menu on a right click instead of telling the
// program; the middle button (SecondaryActivate) and a host's ContextMenu
// ask for the entry at once.
TEST_F(NotificationRoadTest, TheIconsMenuAndTheMiddleButtonShowTheEntryAgain) {
  ASSERT_EQ(Create(), 1);
  shell.SetEventCallback([this](uint32_t w, uint32_t l) {
    events.emplace_back(w, l);
    tray.OnIconNotify(w, l);
  });
  QMenu* menu = shell.IconMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("再显示一次"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("显示设置"));
  menu->actions()[0]->trigger();
  menu->actions()[1]->trigger();
  emit shell.TrayIcon().activated(QSystemTrayIcon::MiddleClick);
  emit shell.TrayIcon().activated(QSystemTrayIcon::Context);
  EXPECT_EQ(events, (std::vector<Event>{{129, WM_RBUTTONDOWN}, {129, WM_LBUTTONDOWN}, {129, WM_RBUTTONDOWN},
                                        {129, WM_RBUTTONDOWN}}));
  EXPECT_EQ(target.log, (std::vector<std::string>{"send 2009", "animate", "stop1", "send 2009", "send 2009"}));
}

// The program's own items join the shell's two, also in a menu made before
// the program asked for them; a review's bubble carries the two
// answers, and they come back as a click and as the repeat.
TEST_F(NotificationRoadTest, TheProgramsItemsJoinTheMenuAndTheAnswersArriveAsClickAndRepeat) {
  ASSERT_EQ(Create(), 1);
  int added = 0;
  shell.SetMenuExtension([&added](QMenu& menu) {
    menu.addAction(QStringLiteral("复习已掌握的单词"));
    ++added;
  });
  ASSERT_NE(shell.IconMenu(), nullptr);
  ASSERT_EQ(shell.IconMenu()->actions().size(), 3);
  EXPECT_EQ(shell.IconMenu()->actions()[2]->text(), QStringLiteral("复习已掌握的单词"));
  EXPECT_EQ(added, 1);

  shell.SetBubbleAnswers(true);
  tray.ShowBalloonTip(u"【复习】\nw01", nullptr, 0, 10);
  shell.OnNotifyAnswered(true, 3);
  EXPECT_TRUE(server.Last().content.answerActions);
  events.clear();
  shell.OnNotificationAction(3, QStringLiteral("remembered"));
  shell.OnNotificationAction(3, QStringLiteral("forgot"));
  shell.OnNotificationAction(4, QStringLiteral("forgot"));  // not ours
  EXPECT_EQ(events, (std::vector<Event>{{129, NIN_BALLOONUSERCLICK}, {129, WM_RBUTTONDOWN}}));
  shell.SetBubbleAnswers(false);
  tray.ShowBalloonTip(u"w02", nullptr, 0, 10);
  EXPECT_FALSE(server.Last().content.answerActions);
}

TEST(BalloonRoad, QtBalloonsAndTheirClicksAsBefore) {
  FakeNotificationServer server;
  QtTrayShell shell(RedIcon(), BubbleRoad::TrayBalloon, &server);
  shell.SetTrayAvailableQuery([] { return true; });
  std::vector<Event> events;
  shell.SetEventCallback([&](uint32_t w, uint32_t l) { events.emplace_back(w, l); });
  CSystemTray tray(shell);
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, u"Tobrelun", 128, 129, false), 1);
  EXPECT_FALSE(shell.BalloonsApartFromIcon());
  EXPECT_EQ(tray.ShowBalloonTip(u"w01", nullptr, 0, 10), 1);
  tray.ShowBalloonTip(u"", nullptr, 0, 10);
  tray.DeleteIcon();
  EXPECT_TRUE(server.calls.empty());
  EXPECT_EQ(server.capsAsked, 0);
  emit shell.TrayIcon().messageClicked();
  EXPECT_EQ(events, (std::vector<Event>{{129, NIN_BALLOONUSERCLICK}}));
  shell.OnNotificationAction(1, QStringLiteral("default"));
  EXPECT_EQ(events.size(), 1u);
  // No menu on this road: the right button asks for the entry itself, and
  // the middle button is not a repeat.
  EXPECT_EQ(shell.IconMenu(), nullptr);
  events.clear();
  emit shell.TrayIcon().activated(QSystemTrayIcon::MiddleClick);
  EXPECT_EQ(events, (std::vector<Event>{{129, 0x207}}));
}

// Whether the icon lives without a tray window is each shell's own: a second
// shell, made or ended, changes nothing for the first.
TEST(IconWithoutTrayWindow, EachShellKeepsItsOwn) {
  FakeNotificationServer server;
  QtTrayShell notifications(RedIcon(), BubbleRoad::DesktopNotification, &server);
  EXPECT_TRUE(notifications.IconWithoutTrayWindow());
  {
    QtTrayShell balloons(RedIcon(), BubbleRoad::TrayBalloon, &server);
    EXPECT_FALSE(balloons.IconWithoutTrayWindow());
    EXPECT_TRUE(notifications.IconWithoutTrayWindow());
  }
  EXPECT_TRUE(notifications.IconWithoutTrayWindow());
  {
    QtTrayShell other(RedIcon(), BubbleRoad::DesktopNotification, &server);
  }
  EXPECT_TRUE(notifications.IconWithoutTrayWindow());
}

// Qt chooses the icon's tray for good when the icon is first made: without
// a tray host nothing is made, and the add fails as without a tray.
TEST(IconMoment, WithoutATrayHostTheIconIsNotMade) {
  if (ReadStatusNotifierState().host) GTEST_SKIP() << "the session bus has a StatusNotifierWatcher's host";
  QtTrayShell shell(RedIcon(), ApplicationDesktop());
  int hostReady = 0;
  shell.SetHostReadyCallback([&] { ++hostReady; });
  CSystemTray tray(shell);
  EXPECT_EQ(tray.Create(WM_ICON_NOTIFY, u"Tobrelun", 128, 129, false), 0);
  EXPECT_FALSE(shell.IconMade());
  EXPECT_FALSE(shell.IconAdded());
  EXPECT_FALSE(shell.InGrace());  // no X11 tray, so no grace either
  EXPECT_TRUE(tray.ReinsertDue());
  EXPECT_EQ(hostReady, 0);
}

// No tray host at all: the icon cannot be added, and the bubbles go out as
// notifications, whose click masters the entry wherever the cursor is; once
// a tray host takes the icon, its own road (here balloons) is back.
TEST(NoTrayHostRoad, BubblesGoOutAsNotificationsUntilATrayHostTakesTheIcon) {
  FakeNotificationServer server;
  QtTrayShell shell(RedIcon(), BubbleRoad::TrayBalloon, &server);
  bool available = false;
  shell.SetTrayAvailableQuery([&] { return available; });
  CSystemTray tray(shell);
  FakeTrayTarget target;
  target.cursor = Point{910, 750};  // on the notification area: a notification is apart from it
  shell.SetEventCallback([&](uint32_t w, uint32_t l) { tray.OnIconNotify(w, l); });
  tray.SetNotifyTarget(&target);
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, u"Tobrelun", 128, 129, false), 0);
  EXPECT_TRUE(shell.WithoutTrayHost());
  EXPECT_FALSE(shell.IconAdded());
  EXPECT_TRUE(shell.IconWithoutTrayWindow());  // the notification area is the screen's corner

  ASSERT_EQ(tray.ShowBalloonTip(u"w01", nullptr, 0, 10), 1);
  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_EQ(server.Last().content.body, u"w01");
  shell.OnNotifyAnswered(true, 7);
  shell.OnNotificationAction(7, QStringLiteral("default"));
  EXPECT_EQ(target.log, (std::vector<std::string>{"send 2008"}));
  // A click on another program's notification is not ours.
  shell.OnNotificationAction(8, QStringLiteral("default"));
  EXPECT_EQ(target.log.size(), 1u);

  // The tray host comes: the icon is added and the balloons are back.
  available = true;
  tray.OnTaskbarCreated();
  EXPECT_FALSE(tray.IconDeleted());
  EXPECT_FALSE(shell.WithoutTrayHost());
  EXPECT_EQ(shell.Road(), BubbleRoad::TrayBalloon);
  EXPECT_FALSE(shell.BalloonsApartFromIcon());
  EXPECT_FALSE(shell.IconWithoutTrayWindow());
  ASSERT_FALSE(server.calls.empty());
  EXPECT_TRUE(server.Last().close);  // the notification left on screen goes
  const size_t calls = server.calls.size();
  EXPECT_EQ(tray.ShowBalloonTip(u"w02", nullptr, 0, 10), 1);
  EXPECT_EQ(server.calls.size(), calls);
}

}  // namespace
}  // namespace velmarind
