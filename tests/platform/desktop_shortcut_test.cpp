/*
 * Pins down how a toggle shortcut gets into GNOME's settings: recognising the desktop, reading and
 * writing GVariant string arrays, quoting the command for a shell, then adding the entry and
 * asking whether it is listed. The add and query tests run on MapStore, a map that logs accepted
 * writes and can refuse them, so a test can check both the stored text and the order of writes.
 * Several of them seed the list under kList and look at the entry under kEntry.
 */
#include "platform/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace velmarind {
namespace {

TEST(DesktopShortcutTest, GnomeIsOneOfTheListedDesktops) {
  // The match is on a whole colon-separated element and respects case. "GNOME:GNOME-Classic"
  // passes through its first element, while "GNOME-Classic" alone fails although it contains the
  // word.
  const std::pair<const char*, bool> cases[] = {
      {"GNOME", true}, {"ubuntu:GNOME", true}, {"GNOME:GNOME-Classic", true}, {"GNOME-Classic", false},
      {"KDE", false},  {"", false},            {"XFCE", false},           {"gnome", false}};
  for (const auto& [desktop, gnome] : cases) EXPECT_EQ(DesktopIsGnome(desktop), gnome) << desktop;
}

TEST(DesktopShortcutTest, StringArraysReadAndWriteAsGsettingsPrintsThem) {
  // An empty GVariant array carries its type, as a bare [] does not tell what it would hold. The
  // parser takes both forms; the formatter writes the typed one.
  EXPECT_EQ(ParseStringArray("@as []"), std::vector<std::string>{});
  EXPECT_EQ(ParseStringArray("[]"), std::vector<std::string>{});
  EXPECT_EQ(ParseStringArray("['/a/', '/b/']\n"), (std::vector<std::string>{"/a/", "/b/"}));
  EXPECT_EQ(ParseStringArray("[\"it's\"]"), std::vector<std::string>{"it's"});
  EXPECT_EQ(ParseStringArray("['a\\'b']"), std::vector<std::string>{"a'b"});
  // Each of these must give no value rather than an empty list, or an unreadable setting would
  // look like one with no shortcuts in it. The last text ends in a backslash with nothing after it
  // to escape.
  for (const char* bad : {"", "nothing", "['a'", "['a' 'b']", "['a'] x", "[a]", "['a\\"}) {
    EXPECT_FALSE(ParseStringArray(bad).has_value()) << bad;
  }
  EXPECT_EQ(FormatStringArray({}), "@as []");
  EXPECT_EQ(FormatStringArray({"/a/", "it's"}), "['/a/', 'it\\'s']");
  // Holds both characters that need escaping. If the backslash were written bare, the parser would
  // take it as the start of an escape.
  const std::vector<std::string> round{"/x/", "a'b\\c"};
  EXPECT_EQ(ParseStringArray(FormatStringArray(round)), round);
}

TEST(DesktopShortcutTest, TheCommandQuotesAPathThatNeedsIt) {
  EXPECT_EQ(ToggleCommandFor("/usr/bin/velmarind"), "/usr/bin/velmarind --toggle");
  EXPECT_EQ(ToggleCommandFor("/home/a b/velmarind"), "'/home/a b/velmarind' --toggle");
  // A single quote cannot be escaped inside single quotes in a shell, so the quoted text is
  // closed, \' is added, and the quoting opens again.
  EXPECT_EQ(ToggleCommandFor("/home/it's/v"), "'/home/it'\\''s/v' --toggle");
  EXPECT_EQ(ToggleCommandFor("/tmp/$(x)"), "'/tmp/$(x)' --toggle");
}

// Settings in a map: "schema|key" -> GVariant text; writes can be refused.
class MapStore final : public ISettingsStore {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> writes;  // keys in the order written
  // Zero-based index of the first write to refuse; -1 never equals the size of the log, so nothing
  // is refused.
  int failAtWrite = -1;
  std::optional<std::string> Get(const std::string& schema, const std::string& key) override {
    auto it = values.find(schema + "|" + key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool Set(const std::string& schema, const std::string& key, const std::string& value) override {
    // A refused write is not logged, so the count stays put and every later write is refused as
    // well.
    if (static_cast<int>(writes.size()) == failAtWrite) return false;
    writes.push_back(key);
    values[schema + "|" + key] = value;
    return true;
  }
};

const std::string kList = std::string(kMediaKeysSchema) + "|" + kCustomKeybindingsKey;
// Prefix of our entry's keys in the map: the schema and the entry's path joined by a colon, then
// the bar that MapStore puts before the key.
const std::string kEntry = std::string(kCustomKeybindingSchema) + ":" + kOurKeybindingPath + "|";

TEST(DesktopShortcutTest, AddsOursAfterTheUsersOwnAndWritesTheEntryFirst) {
  MapStore store;
  store.values[kList] = "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']";
  EXPECT_EQ(AddGnomeToggleShortcut(store, "/usr/bin/velmarind --toggle"), ShortcutResult::Added);
  // The list comes last because it is what makes GNOME look at the entry; a failure before it
  // leaves only an unlisted entry behind.
  EXPECT_EQ(store.writes, (std::vector<std::string>{"name", "command", "binding", "custom-keybindings"}));
  // Values are GVariant text, so the single quotes are part of what is stored.
  EXPECT_EQ(store.values[kEntry + "command"], "'/usr/bin/velmarind --toggle'");
  EXPECT_EQ(store.values[kEntry + "binding"], "'<Shift>grave'");
  EXPECT_EQ(ParseStringArray(store.values[kList]),
            (std::vector<std::string>{"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/",
                                      kOurKeybindingPath}));
  // Once there, a second offer changes nothing (the user may have moved it
  // to another key).
  store.writes.clear();
  store.values[kEntry + "binding"] = "'<Super>v'";
  EXPECT_EQ(AddGnomeToggleShortcut(store, "x --toggle"), ShortcutResult::AlreadyThere);
  EXPECT_TRUE(store.writes.empty());
  EXPECT_EQ(store.values[kEntry + "binding"], "'<Super>v'");
}

TEST(DesktopShortcutTest, AnUnreadableListOrARefusedWriteIsAFailureThatListsNothing) {
  MapStore none;  // no such schema
  EXPECT_EQ(AddGnomeToggleShortcut(none, "v --toggle"), ShortcutResult::Failed);
  EXPECT_TRUE(none.writes.empty());
  MapStore garbled;
  garbled.values[kList] = "not a list";
  EXPECT_EQ(AddGnomeToggleShortcut(garbled, "v --toggle"), ShortcutResult::Failed);
  EXPECT_TRUE(garbled.writes.empty());
  // One round for each of the four writes: 0 to 2 refuse a part of the entry, 3 refuses the list
  // itself once the entry is complete.
  for (int failAt = 0; failAt < 4; ++failAt) {
    MapStore store;
    store.values[kList] = "@as []";
    store.failAtWrite = failAt;
    EXPECT_EQ(AddGnomeToggleShortcut(store, "v --toggle"), ShortcutResult::Failed) << failAt;
    EXPECT_EQ(store.values[kList], "@as []") << failAt;  // never lists a half-written entry
  }
}

TEST(DesktopShortcutTest, OursIsListedOnlyWhileGnomesListNamesIt) {
  const struct {
    std::optional<std::string> list;
    bool listed;
  } cases[] = {
      {std::nullopt, false},  // no such schema
      {"not a list", false},
      {"@as []", false},
      {"['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']", false},
      {"['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', '" +
           std::string(kOurKeybindingPath) + "']",
       true},
  };
  for (const auto& c : cases) {
    MapStore store;
    // With no value the key stays unset, so Get returns nullopt, which is a different case from
    // text that cannot be parsed.
    if (c.list) store.values[kList] = *c.list;
    EXPECT_EQ(GnomeToggleShortcutListed(store), c.listed) << c.list.value_or("(none)");
    EXPECT_TRUE(store.writes.empty());
  }
}

}  // namespace
}  // namespace velmarind
