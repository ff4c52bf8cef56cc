/*
 * Checks the decisions around binding a shortcut through the desktop portal: whether an answer
 * counts as bound, what a start does next, and how earlier outcomes are remembered. An outcome is
 * a record of desktop, portal version and bound or empty, kept as text with slashes inside a
 * record and semicolons between records. PortalDesktopName yields names that fit this text,
 * WithPortalBind updates the list, FormatPortalBinds and ParsePortalBinds turn it into text and
 * back, and NextPortalStep decides from it.
 */
#include "platform/portal_shortcuts.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarind {
namespace {

struct Case {
  const char* what;
  std::vector<PortalShortcutEntry> answer;
  bool bound;
};

TEST(PortalShortcutsTest, OnlyAListedShortcutWithATriggerIsBound) {
  // An entry counts when its id matches exactly and its trigger is more than blanks. One such
  // entry is enough, wherever it stands: in the last case the first "boss-key" has no trigger and
  // the second still decides.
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


// What a start does once ListShortcuts has answered, from what binds on
// each desktop came to before.
TEST(PortalShortcutsTest, BindsAgainOnlyWhereNoEarlierBindCameToNothing) {
  // Holds a bound and an empty record, so the answer depends on picking the one for the current
  // desktop and not just the first or the last.
  const std::vector<PortalBindRecord> kdeEmpty{{"sway", 1, true}, {"KDE", 1, false}};
  const std::vector<PortalBindRecord> kdeBound{{"KDE", 1, true}};
  struct Step {
    const char* what;
    bool listed;
    std::vector<PortalBindRecord> remembered;
    const char* desktop;
    uint32_t version;
    PortalNext next;
  };
  // A listed shortcut wins over whatever is remembered. Otherwise only an empty record with the
  // same whole desktop name and the same version stops a new bind: KDE at version 1 keeps the
  // grab, while KDE at version 2 or "KDE:X" finds no match and binds.
  const Step cases[] = {
      {"first start, nothing listed", false, {}, "KDE", 1, PortalNext::kBind},
      {"first start, listed from before", true, {}, "KDE", 1, PortalNext::kUseListed},
      {"an empty bind here before, nothing listed", false, kdeEmpty, "KDE", 1, PortalNext::kKeepGrab},
      {"an empty bind here before, listed now", true, kdeEmpty, "KDE", 1, PortalNext::kUseListed},
      {"bound here before, now missing", false, kdeBound, "KDE", 1, PortalNext::kBind},
      {"bound here before and listed", true, kdeBound, "KDE", 1, PortalNext::kUseListed},
      {"an empty bind on another desktop only", false, kdeEmpty, "GNOME", 1, PortalNext::kBind},
      {"an empty bind on a desktop whose name holds this one's", false, kdeEmpty, "KDE:X", 1, PortalNext::kBind},
      {"an empty bind under an older portal", false, kdeEmpty, "KDE", 2, PortalNext::kBind},
      {"another desktop bound, this one empty", false, kdeEmpty, "sway", 1, PortalNext::kBind},
  };
  for (const Step& c : cases) {
    EXPECT_EQ(NextPortalStep(c.listed, c.remembered, c.desktop, c.version), c.next) << c.what;
  }
}

TEST(PortalShortcutsTest, RecordsReadBackAsWrittenAndBadOnesAreLeftOut) {
  const std::vector<PortalBindRecord> records{{"KDE", 1, false}, {"ubuntu:GNOME", 2, true}, {"none", 0, false}};
  const std::string line = FormatPortalBinds(records);
  EXPECT_EQ(line, "KDE/1/empty;ubuntu:GNOME/2/bound;none/0/empty");
  const std::vector<PortalBindRecord> back = ParsePortalBinds(line);
  // Stops the test here on a mismatch, as the loop below indexes back by the size of records.
  ASSERT_EQ(back.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(back[i].desktop, records[i].desktop);
    EXPECT_EQ(back[i].version, records[i].version);
    EXPECT_EQ(back[i].bound, records[i].bound);
  }
  EXPECT_EQ(FormatPortalBinds({}), "");

  struct Read {
    const char* text;
    const char* kept;  // formatted again
  };
  // A bad record is dropped alone and its neighbours stay. The version must be all digits and fit
  // its type, which 99999999999 does not in 32 bits. When a desktop comes twice the later record
  // wins and keeps its later place, so KDE/1 goes and KDE/2 stays behind sway.
  const Read reads[] = {
      {"", ""},
      {";;", ""},
      {"KDE/1/empty;", "KDE/1/empty"},
      {"KDE/1", ""},
      {"/1/empty", ""},
      {"KDE//empty", ""},
      {"KDE/x/empty", ""},
      {"KDE/-1/empty", ""},
      {"KDE/1x/empty", ""},
      {"KDE/99999999999/empty", ""},
      {"KDE/1/maybe", ""},
      {"KDE/1/Empty", ""},
      {"K DE/1/empty", ""},
      {"a/b/1/empty", ""},
      {"KDE/1/empty;junk;sway/3/bound", "KDE/1/empty;sway/3/bound"},
      {"KDE/1/empty;sway/1/bound;KDE/2/bound", "sway/1/bound;KDE/2/bound"},
  };
  for (const Read& r : reads) {
    EXPECT_EQ(FormatPortalBinds(ParsePortalBinds(r.text)), r.kept) << r.text;
  }
}

TEST(PortalShortcutsTest, DesktopNamesAreKeptToWhatARecordHolds) {
  const std::string longName(100, 'k');
  struct Name {
    std::string current;
    std::string name;
  };
  // Separators and other unfit characters become underscores byte by byte, so a character of three
  // bytes gives three. An empty name becomes "none", because a record with an empty desktop is
  // dropped on reading. Names are cut at 64 bytes.
  const Name names[] = {
      {"", "none"},
      {"KDE", "KDE"},
      {"ubuntu:GNOME", "ubuntu:GNOME"},
      {"X-Cinnamon", "X-Cinnamon"},
      {"a/b;c d=e", "a_b_c_d_e"},
      {"\xe6\xa1\x8c", "___"},
      {longName, std::string(64, 'k')},
  };
  for (const Name& n : names) {
    const std::string name = PortalDesktopName(n.current);
    EXPECT_EQ(name, n.name) << n.current;
    // Whatever the desktop is called, its record reads back.
    const std::vector<PortalBindRecord> back = ParsePortalBinds(FormatPortalBinds({{name, 1, false}}));
    ASSERT_EQ(back.size(), 1u) << n.current;
    EXPECT_EQ(back[0].desktop, name);
  }
}

TEST(PortalShortcutsTest, ANewRecordTakesItsDesktopsPlaceAndTheOldestGo) {
  std::vector<PortalBindRecord> records{{"KDE", 1, false}, {"sway", 1, true}};
  // The old KDE record is removed and the new one goes to the end, so the list stays ordered from
  // oldest to newest update.
  records = WithPortalBind(records, {"KDE", 2, true});
  EXPECT_EQ(FormatPortalBinds(records), "sway/1/bound;KDE/2/bound");
  // Twenty new desktops on top of two make 22, and the limit of 16 drops the six oldest: sway, KDE
  // and d0 to d3. That leaves d4 in front and d19 at the back.
  for (int i = 0; i < 20; ++i) records = WithPortalBind(records, {"d" + std::to_string(i), 1, false});
  ASSERT_EQ(records.size(), 16u);
  EXPECT_EQ(records.front().desktop, "d4");
  EXPECT_EQ(records.back().desktop, "d19");
}

}  // namespace
}  // namespace velmarind
