#include "platform/portal_shortcuts.h"

#include <gtest/gtest.h>

namespace velmarind {
namespace {

struct Case {
  const char* what;
  std::vector<PortalShortcutEntry> answer;
  bool bound;
};

TEST(PortalShortcutsTest, OnlyAListedShortcutWithATriggerIsBound) {
  const Case cases[] = {
      {"an empty answer, as KDE's backend gives", {}, false},
      {"listed without a trigger", {{"boss-key", ""}}, false},
      {"listed with a blank trigger", {{"boss-key", "  "}}, false},
      {"another shortcut bound", {{"other", "Shift+`"}}, false},
      {"an id differing in case", {{"Boss-Key", "Shift+`"}}, false},
      {"bound", {{"boss-key", "Shift+`"}}, true},
      {"bound among others", {{"other", "Ctrl+A"}, {"boss-key", "Press Shift+`"}}, true},
      {"listed twice, once with a trigger", {{"boss-key", ""}, {"boss-key", "Shift+`"}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortalBindsShortcut(c.answer, "boss-key"), c.bound) << c.what;
  }
}

}  // namespace
}  // namespace velmarind
