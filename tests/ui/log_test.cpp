// The program's log: its categories' defaults, how the rules switch them,
// and a refused boss key grab that now leaves a trace.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <optional>

#include "platform/desktop.h"
#include "platform/qt/boss_key_filter.h"
#include "platform/qt/log.h"
#include "ui/log_capture.h"

namespace velmarind {
namespace {

using testing::LogCapture;

TEST(LogTest, WarningsAreOnAndDebugIsOffUntilTheRulesSayOtherwise) {
  LogCapture restoresTheRules;
  const QLoggingCategory* categories[] = {&lcAutostart(), &lcBubbles(), &lcFiles(), &lcKeys(),
                                          &lcSkins(),     &lcSpeech(),  &lcTray()};
  for (const QLoggingCategory* c : categories) {
    SCOPED_TRACE(c->categoryName());
    EXPECT_TRUE(QByteArray(c->categoryName()).startsWith("velmarind."));
    EXPECT_TRUE(c->isWarningEnabled());
    EXPECT_FALSE(c->isInfoEnabled());
    EXPECT_FALSE(c->isDebugEnabled());
  }
  QLoggingCategory::setFilterRules(QStringLiteral("velmarind.*.debug=true\nvelmarind.*.warning=false"));
  for (const QLoggingCategory* c : categories) {
    SCOPED_TRACE(c->categoryName());
    EXPECT_TRUE(c->isDebugEnabled());
    EXPECT_FALSE(c->isWarningEnabled());
  }
}

// Events of the fake desktop below.
int g_press = 0;
int g_keyboardChange = 0;

// A desktop whose grab is granted or refused as the test says.
class GrabDesktop final : public IDesktop {
 public:
  bool grant = false;
  bool keyMissing = false;  // the keyboard has no key below Esc (for now)
  std::optional<TrayHostPlace> FindTrayHost() override { return std::nullopt; }
  bool TrayHostPresent() override { return false; }
  bool IsTrayHostAnnouncement(const void*) const override { return false; }
  bool GrabBossKey() override { return grant; }
  void ReleaseBossKey() override {}
  bool BossKeyGrabbed() const override { return grant; }
  bool BossKeyRefused() const override { return !grant && !keyMissing; }
  bool IsBossKeyPress(const void* event) override { return event == &g_press; }
  bool IsKeyboardChange(const void* event) const override { return event == &g_keyboardChange; }
};

TEST(LogTest, ARefusedBossKeyGrabIsAWarningAndThePressesAreDebugMessages) {
  // rules -> whether the refusals are logged, whether the grab and the press are
  struct Case {
    const char* rules;
    bool warnings;
    bool debug;
  } cases[] = {
      {"", true, false},
      {"velmarind.keys.debug=true", true, true},
      {"velmarind.*.warning=false", false, false},
  };
  const QByteArray xcb("xcb_generic_event_t");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    LogCapture log;
    QLoggingCategory::setFilterRules(QString::fromLatin1(c.rules));
    GrabDesktop desktop;
    int presses = 0;
    BossKeyFilter filter([&presses] { ++presses; }, &desktop);
    // Refused at the start: the key does nothing, and the log says so.
    EXPECT_FALSE(filter.Register());
    EXPECT_EQ(log.Texts("velmarind.keys", QtWarningMsg).size(), c.warnings ? 1u : 0u);
    // Another keyboard, and the grab is granted.
    desktop.grant = true;
    EXPECT_FALSE(filter.nativeEventFilter(xcb, &g_keyboardChange, nullptr));
    EXPECT_TRUE(filter.Registered());
    EXPECT_TRUE(filter.nativeEventFilter(xcb, &g_press, nullptr));
    EXPECT_EQ(presses, 1);
    // Refused again after the next change.
    desktop.grant = false;
    EXPECT_FALSE(filter.nativeEventFilter(xcb, &g_keyboardChange, nullptr));
    EXPECT_FALSE(filter.Registered());

    const std::vector<QString> warnings = log.Texts("velmarind.keys", QtWarningMsg);
    ASSERT_EQ(warnings.size(), c.warnings ? 2u : 0u);
    if (c.warnings) {
      EXPECT_TRUE(warnings[0].contains(QStringLiteral("refused"))) << warnings[0].toStdString();
      EXPECT_TRUE(warnings[1].contains(QStringLiteral("after a change of the keyboard"))) << warnings[1].toStdString();
    }
    const std::vector<QString> debug = log.Texts("velmarind.keys", QtDebugMsg);
    ASSERT_EQ(debug.size(), c.debug ? 2u : 0u);
    if (c.debug) {
      EXPECT_TRUE(debug[0].contains(QStringLiteral("grabbed after a change of the keyboard")))
          << debug[0].toStdString();
      EXPECT_TRUE(debug[1].contains(QStringLiteral("pressed"))) << debug[1].toStdString();
    }
  }
}

// One change of the keyboard comes as several events (sway's Xwayland sends
// three), and a keyboard being loaded may lack the key for a moment: neither
// is a refusal to warn about again.
TEST(LogTest, OneRefusalWarnsOnceAndAKeyboardWithoutTheKeyDoesNotWarn) {
  const QByteArray xcb("xcb_generic_event_t");
  LogCapture log;
  QLoggingCategory::setFilterRules(QStringLiteral("velmarind.keys.debug=true"));
  GrabDesktop desktop;
  BossKeyFilter filter([] {}, &desktop);
  desktop.keyMissing = true;
  EXPECT_FALSE(filter.Register());
  for (int i = 0; i < 3; ++i) filter.nativeEventFilter(xcb, &g_keyboardChange, nullptr);
  EXPECT_TRUE(log.Texts("velmarind.keys", QtWarningMsg).empty());
  EXPECT_EQ(log.Texts("velmarind.keys", QtDebugMsg).size(), 4u);

  // The key is there now but held by another program: one warning for the
  // three events of the change, and again after a grab had succeeded.
  desktop.keyMissing = false;
  for (int i = 0; i < 3; ++i) filter.nativeEventFilter(xcb, &g_keyboardChange, nullptr);
  EXPECT_EQ(log.Texts("velmarind.keys", QtWarningMsg).size(), 1u);
  desktop.grant = true;
  filter.nativeEventFilter(xcb, &g_keyboardChange, nullptr);
  EXPECT_TRUE(filter.Registered());
  desktop.grant = false;
  for (int i = 0; i < 3; ++i) filter.nativeEventFilter(xcb, &g_keyboardChange, nullptr);
  EXPECT_EQ(log.Texts("velmarind.keys", QtWarningMsg).size(), 2u);
}

}  // namespace
}  // namespace velmarind
