/*
 * Runs NoTrayMessage over the four combinations of the two NoTrayWays flags and checks by
 * substring which ways back the text names.
 */
#include "app/no_tray_message.h"

#include <gtest/gtest.h>

namespace velmarind {
namespace {

bool Has(const Text& text, std::u16string_view part) { return text.find(part) != Text::npos; }

TEST(NoTrayMessageTest, NamesOnlyTheWaysBackThatWorkHere) {
  struct Case {
    const char* what;
    NoTrayWays ways;
    // namesKey follows the first flag in ways, namesMenu the second, and suggestsShortcut is the
    // first negated: {false, true} expects no key, the menu and the toggle command.
    bool namesKey, namesMenu, suggestsShortcut;
  } cases[] = {
      {"X11, installed", {true, true}, true, true, false},
      {"X11, portable", {true, false}, true, false, false},
      {"GNOME on Wayland, installed: no portal, no grab", {false, true}, false, true, true},
      {"GNOME on Wayland, portable", {false, false}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Text m = NoTrayMessage(c.ways);
    EXPECT_TRUE(Has(m, u"没有找到系统托盘"));
    EXPECT_TRUE(Has(m, u"velmarind --show"));  // the command works everywhere
    EXPECT_EQ(Has(m, u"老板键Shift+~"), c.namesKey);
    EXPECT_EQ(Has(m, u"应用程序菜单"), c.namesMenu);
    EXPECT_EQ(Has(m, u"velmarind --toggle"), c.suggestsShortcut);
  }
}

}  // namespace
}  // namespace velmarind
