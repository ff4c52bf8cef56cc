#include "tray/notification_bubbles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec.h"
#include "support/fake_notification_server.h"

namespace velmarind {
namespace {

NotifyIconData Balloon(TextView text, uint32_t timeoutMs = 10000, TextView title = u"", uint32_t kind = 0) {
  NotifyIconData d;
  d.uID = 129;
  d.uFlags = NIF_INFO;
  d.hIcon = 128;
  CopyToField(d.szInfo, text);
  CopyToField(d.szInfoTitle, title);
  d.uTimeout = timeoutMs;
  d.dwInfoFlags = kind;
  return d;
}

// --- Which road ------------------------------------------------------------

TEST(IconMomentTest, TheIconWaitsForAHostAndGivesTheDBusTrayAGrace) {
  struct Case {
    const char* what;
    bool dbusHost, x11Host, graceDue, graceOver;
    IconMoment moment;
  } cases[] = {
      {"no host at all", false, false, false, false, IconMoment::NoHost},
      {"no host, the grace long over", false, false, true, true, IconMoment::NoHost},
      {"an X11 tray there at start", false, true, false, false, IconMoment::Now},
      {"an X11 tray that came late", false, true, true, false, IconMoment::Wait},
      {"an X11 tray that came late, grace over", false, true, true, true, IconMoment::Now},
      {"a D-Bus host", true, false, false, false, IconMoment::Now},
      {"both roads, within the grace", true, true, true, false, IconMoment::Now},
      {"both roads at start", true, true, false, false, IconMoment::Now},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseIconMoment(c.dbusHost, c.x11Host, c.graceDue, c.graceOver), c.moment);
  }
}

TEST(BubbleRoadTest, OnlyAWatcherWithAHostTakesTheBubblesOffTheX11Tray) {
  struct Case {
    bool bus, watcher, host;
    BubbleRoad road;
  } cases[] = {
      {true, true, true, BubbleRoad::DesktopNotification},
      {true, true, false, BubbleRoad::TrayBalloon},   // a watcher, but no panel shows items
      {true, false, true, BubbleRoad::TrayBalloon},
      {true, false, false, BubbleRoad::TrayBalloon},
      {false, true, true, BubbleRoad::TrayBalloon},  // no session bus at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bus << c.watcher << c.host);
    EXPECT_EQ(ChooseBubbleRoad(c.bus, c.watcher, c.host), c.road);
  }
}

// --- What a notification holds ----------------------------------------------

TEST(NotificationContentTest, EscapeMarkup) {
  struct Case {
    TextView in;
    TextView out;
  } cases[] = {
      {u"", u""},
      {u"行く(いく)\n去", u"行く(いく)\n去"},
      {u"R&D", u"R&amp;D"},
      {u"<b>x</b>", u"&lt;b&gt;x&lt;/b&gt;"},
      {u"&amp;", u"&amp;amp;"},  // the text is plain: an entity in it stays as written
      {u"a > b & c < d", u"a &gt; b &amp; c &lt; d"},
      {u"\"quoted\" 'x'", u"\"quoted\" 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    EXPECT_EQ(EscapeMarkup(c.in), c.out);
  }
}

TEST(NotificationContentTest, BodyIsEscapedOnlyForAServerThatReadsMarkup) {
  const NotifyIconData d = Balloon(u"chat <m.> & cat", 10000, u"Title <1>");
  const NotificationContent markup = ComposeNotification(d, {true, true});
  EXPECT_EQ(markup.body, u"chat &lt;m.&gt; &amp; cat");
  EXPECT_EQ(markup.summary, u"Title <1>");  // the summary is never markup
  const NotificationContent plain = ComposeNotification(d, {true, false});
  EXPECT_EQ(plain.body, u"chat <m.> & cat");
  EXPECT_EQ(plain.summary, u"Title <1>");
}

TEST(NotificationContentTest, TimeoutIconAndHints) {
  NotificationContent n = ComposeNotification(Balloon(u"x", 20000), {});
  EXPECT_EQ(n.expireMs, 20000);
  EXPECT_EQ(n.programIcon, 128u);
  EXPECT_EQ(n.iconName, "");
  EXPECT_TRUE(n.transient);
  EXPECT_TRUE(n.defaultAction);

  // No timeout: the shortest balloon time.
  EXPECT_EQ(ComposeNotification(Balloon(u"x", 0), {}).expireMs, 10000);
  // Beyond what the server takes: the longest it takes.
  EXPECT_EQ(ComposeNotification(Balloon(u"x", 0xFFFFFFF0u), {}).expireMs, 2147483647);

  const std::pair<uint32_t, std::string> kinds[] = {
      {0, ""}, {1, "dialog-information"}, {2, "dialog-warning"}, {3, "dialog-error"}, {4, ""}};
  for (const auto& [kind, name] : kinds) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(ComposeNotification(Balloon(u"x", 10000, u"", kind), {}).iconName, name);
  }
}

TEST(NotificationContentTest, LongTextArrivesAsTheRecordHoldsIt) {
  // The record keeps 255 characters; escaping may make the body longer.
  const NotifyIconData d = Balloon(Text(300, u'&'));
  EXPECT_EQ(ComposeNotification(d, {false, false}).body, Text(255, u'&'));
  EXPECT_EQ(ComposeNotification(d, {false, true}).body.size(), 255u * 5);
}

// --- One bubble on screen ----------------------------------------------------

// "notify <replaces id> <body>" or "close <id>".
std::string Describe(const FakeNotificationServer::Call& c) {
  return (c.close ? "close " : "notify ") + std::to_string(c.id) + (c.close ? "" : " " + ToUtf8(c.content.body));
}

class NotificationBubblesTest : public ::testing::Test {
 protected:
  // Shows a bubble and lets the server answer with the id.
  void ShowAnswered(TextView text, uint32_t id) {
    bubbles.Show(Balloon(text));
    ASSERT_TRUE(bubbles.AwaitingReply());
    bubbles.OnNotifyReply(true, id);
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const auto& c : server.calls) out.push_back(Describe(c));
    return out;
  }

  FakeNotificationServer server;
  NotificationBubbles bubbles{server};
};

TEST_F(NotificationBubblesTest, EachBubbleReplacesTheOneOnScreen) {
  ShowAnswered(u"hint", 7);
  EXPECT_EQ(bubbles.CurrentId(), 7u);
  ShowAnswered(u"w01", 7);
  ShowAnswered(u"w02", 7);
  EXPECT_EQ(Log(), (std::vector<std::string>{"notify 0 hint", "notify 7 w01", "notify 7 w02"}));
  EXPECT_FALSE(bubbles.AwaitingReply());
}

TEST_F(NotificationBubblesTest, AnEmptyBubbleClosesTheOneOnScreen) {
  // Nothing on screen: nothing to close.
  bubbles.Show(Balloon(u""));
  EXPECT_TRUE(server.calls.empty());

  ShowAnswered(u"w01", 3);
  bubbles.Show(Balloon(u""));
  EXPECT_EQ(Log(), (std::vector<std::string>{"notify 0 w01", "close 3"}));
  EXPECT_EQ(bubbles.CurrentId(), 0u);
  // Closed once; the next bubble is a new one.
  bubbles.Close();
  ShowAnswered(u"w02", 4);
  EXPECT_EQ(Log().back(), "notify 0 w02");
}

TEST_F(NotificationBubblesTest, RequestsWhileAwaitingTheServerCollapseIntoTheLast) {
  bubbles.Show(Balloon(u"hint"));
  bubbles.Show(Balloon(u"w01"));
  bubbles.Show(Balloon(u"w02"));
  EXPECT_EQ(server.calls.size(), 1u);
  bubbles.OnNotifyReply(true, 5);
  // Only the last one, replacing the bubble the server just named.
  EXPECT_EQ(Log(), (std::vector<std::string>{"notify 0 hint", "notify 5 w02"}));
  EXPECT_TRUE(bubbles.AwaitingReply());
  bubbles.OnNotifyReply(true, 5);

  // A close waits too, and then closes what is on screen.
  bubbles.Show(Balloon(u"w03"));
  bubbles.Close();
  EXPECT_EQ(server.calls.size(), 3u);
  bubbles.OnNotifyReply(true, 5);
  EXPECT_EQ(Log().back(), "close 5");
  EXPECT_EQ(bubbles.CurrentId(), 0u);
  EXPECT_FALSE(bubbles.AwaitingReply());

  // A bubble after a waiting close is sent: the last request wins.
  bubbles.Show(Balloon(u"w04"));
  bubbles.Close();
  bubbles.Show(Balloon(u"w05"));
  bubbles.OnNotifyReply(true, 6);
  EXPECT_EQ(Log().back(), "notify 6 w05");
}

TEST_F(NotificationBubblesTest, AFailedNotifyLeavesTheBubbleOnScreenTheOneToReplace) {
  ShowAnswered(u"w01", 9);
  bubbles.Show(Balloon(u"w02"));
  bubbles.OnNotifyReply(false, 0);
  EXPECT_EQ(bubbles.CurrentId(), 9u);
  EXPECT_FALSE(bubbles.AwaitingReply());
  ShowAnswered(u"w03", 9);
  EXPECT_EQ(Log().back(), "notify 9 w03");
  // A reply nobody waits for changes nothing.
  bubbles.OnNotifyReply(true, 44);
  EXPECT_EQ(bubbles.CurrentId(), 9u);
}

TEST_F(NotificationBubblesTest, ABubbleClosedByTheServerIsNotReplaced) {
  ShowAnswered(u"w01", 2);
  bubbles.OnNotificationClosed(8);  // someone else's
  EXPECT_EQ(bubbles.CurrentId(), 2u);
  bubbles.OnNotificationClosed(2);  // timed out, or closed by hand: nothing else happens
  EXPECT_EQ(bubbles.CurrentId(), 0u);
  EXPECT_EQ(server.calls.size(), 1u);
  ShowAnswered(u"w02", 3);
  EXPECT_EQ(Log().back(), "notify 0 w02");
}

TEST_F(NotificationBubblesTest, OnlyTheDefaultActionOfOurBubbleIsAClick) {
  EXPECT_FALSE(bubbles.OnActionInvoked(0, kDefaultActionKey));  // nothing on screen
  ShowAnswered(u"w01", 12);
  EXPECT_TRUE(bubbles.OnActionInvoked(12, kDefaultActionKey));
  EXPECT_FALSE(bubbles.OnActionInvoked(13, kDefaultActionKey));  // another program's
  EXPECT_FALSE(bubbles.OnActionInvoked(12, u"reply"));
  // A click on the bubble while its replacement is on its way still counts.
  bubbles.Show(Balloon(u"w02"));
  EXPECT_TRUE(bubbles.OnActionInvoked(12, kDefaultActionKey));
  bubbles.OnNotifyReply(true, 12);
  bubbles.OnNotificationClosed(12);
  EXPECT_FALSE(bubbles.OnActionInvoked(12, kDefaultActionKey));
}

// A review's bubble carries "记得" and "忘了" where the server shows
// actions; they mean Good and Again for our bubble only.
TEST_F(NotificationBubblesTest, AReviewsBubbleCarriesTheTwoAnswersWhereTheServerShowsActions) {
  bubbles.Show(Balloon(u"w01"), true);
  bubbles.OnNotifyReply(true, 5);
  bubbles.Show(Balloon(u"w02"), false);
  bubbles.OnNotifyReply(true, 5);
  ASSERT_EQ(server.calls.size(), 2u);
  EXPECT_TRUE(server.calls[0].content.answerActions);
  EXPECT_TRUE(server.calls[0].content.defaultAction);
  EXPECT_FALSE(server.calls[1].content.answerActions);
  EXPECT_EQ(bubbles.ActionOf(5, kRememberedActionKey), BubbleAction::Remembered);
  EXPECT_EQ(bubbles.ActionOf(5, kForgotActionKey), BubbleAction::Forgot);
  EXPECT_EQ(bubbles.ActionOf(5, kDefaultActionKey), BubbleAction::Click);
  EXPECT_EQ(bubbles.ActionOf(6, kForgotActionKey), BubbleAction::None);  // another program's
  EXPECT_EQ(bubbles.ActionOf(5, u"reply"), BubbleAction::None);
  EXPECT_FALSE(bubbles.OnActionInvoked(5, kForgotActionKey));  // not a click
}

TEST(NotificationBubbles, WithoutActionsAtTheServerAReviewsBubbleHasNoAnswers) {
  FakeNotificationServer server;
  server.caps = NotificationCaps{false, false};
  NotificationBubbles bubbles{server};
  bubbles.Show(Balloon(u"w01"), true);
  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_FALSE(server.calls[0].content.answerActions);
}

TEST_F(NotificationBubblesTest, EveryBubbleOffersTheDefaultAction) {
  ShowAnswered(u"w01", 1);
  server.caps = NotificationCaps{false, false};  // not asked again anyway
  ShowAnswered(u"w02", 1);
  for (const auto& c : server.calls) EXPECT_TRUE(c.content.defaultAction);
}

TEST_F(NotificationBubblesTest, CapabilitiesAreAskedOncePerServer) {
  server.capsAnswers = {std::nullopt, NotificationCaps{true, false}};
  // The server could not be asked: plain text, and it is asked again.
  ShowAnswered(u"a&b", 1);
  EXPECT_EQ(server.Last().content.body, u"a&b");
  ShowAnswered(u"a&b", 1);
  EXPECT_EQ(server.capsAsked, 2);
  EXPECT_EQ(server.Last().content.body, u"a&b");
  ShowAnswered(u"a&b", 1);
  EXPECT_EQ(server.capsAsked, 2);
  ASSERT_TRUE(bubbles.Caps().has_value());
  EXPECT_FALSE(bubbles.Caps()->bodyMarkup);

  // Another server with markup: asked anew, the old id forgotten.
  server.caps = NotificationCaps{true, true};
  bubbles.OnServerChanged();
  EXPECT_EQ(bubbles.CurrentId(), 0u);
  ShowAnswered(u"a&b", 1);
  EXPECT_EQ(server.capsAsked, 3);
  EXPECT_EQ(Log().back(), "notify 0 a&amp;b");
}

// The question of the capabilities is never waited for: a slow or hung
// server holds back its bubbles, not the caller; the last one goes out with
// the answer, whatever it is.
TEST_F(NotificationBubblesTest, BubblesWaitForTheCapabilitiesNotTheCaller) {
  struct Case {
    const char* name;
    std::optional<NotificationCaps> answer;
    const char* sent;  // the one Notify after the answer
  } cases[] = {
      {"markup", NotificationCaps{true, true}, "notify 0 a&amp;3"},
      {"plain text", NotificationCaps{true, false}, "notify 0 a&3"},
      {"no answer (timed out)", std::nullopt, "notify 0 a&3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNotificationServer hung;
    hung.holdCaps = true;
    hung.capsAnswers = {c.answer};
    NotificationBubbles b(hung);
    b.Show(Balloon(u"a&1"));
    b.Show(Balloon(u"a&2"));
    b.Show(Balloon(u"a&3"));
    EXPECT_EQ(hung.capsAsked, 1);  // asked once, not at every bubble
    EXPECT_TRUE(hung.calls.empty());
    EXPECT_TRUE(b.AwaitingReply());
    hung.AnswerHeldCaps();
    ASSERT_EQ(hung.calls.size(), 1u);
    EXPECT_EQ(Describe(hung.Last()), c.sent);
    EXPECT_EQ(b.Caps(), c.answer);
  }
}

TEST_F(NotificationBubblesTest, AnAnswerOfTheServerBeforeIsIgnored) {
  server.holdCaps = true;
  bubbles.Show(Balloon(u"w01"));
  ASSERT_EQ(server.heldCaps.size(), 1u);
  bubbles.OnServerChanged();  // the new server is asked at once
  EXPECT_EQ(server.capsAsked, 2);
  server.capsAnswers = {NotificationCaps{false, false}, NotificationCaps{true, true}};
  server.AnswerHeldCaps();  // the old server's answer
  EXPECT_TRUE(server.calls.empty());
  EXPECT_FALSE(bubbles.Caps().has_value());
  server.AnswerHeldCaps();
  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_EQ(bubbles.Caps(), (NotificationCaps{true, true}));
}

TEST_F(NotificationBubblesTest, AnAnswerAfterTheBubblesAreGoneIsHarmless) {
  FakeNotificationServer hung;
  hung.holdCaps = true;
  {
    NotificationBubbles b(hung);
    b.Show(Balloon(u"w01"));
  }
  hung.AnswerHeldCaps();
  EXPECT_TRUE(hung.calls.empty());
}

TEST_F(NotificationBubblesTest, ClosingWithNothingOnScreenSendsNothing) {
  bubbles.Close();
  bubbles.OnNotificationClosed(0);
  EXPECT_TRUE(server.calls.empty());
  EXPECT_EQ(server.capsAsked, 0);
}

}  // namespace
}  // namespace velmarind
