// What the desktop's global-shortcuts portal answered about the program's
// shortcuts, and whether that answer binds one. A portal may answer
// BindShortcuts with success and no shortcut at all (KDE Plasma 5.27's
// backend does, and then nothing delivers the key): a shortcut counts as
// bound only when the answer lists it with a trigger.
//
// Such a backend lists nothing at the next start either, and binding again
// would have the desktop open its shortcut settings at every start. So what
// a bind came to is remembered, per desktop (XDG_CURRENT_DESKTOP) and
// version of the portal's interface (an upgraded desktop is asked afresh),
// and a start that finds the key unlisted binds again only where the
// remembered bind did bind it (the desktop lost it) or nothing is
// remembered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarind {

struct PortalShortcutEntry {
  std::string id;
  std::string trigger;  // the portal's trigger_description; empty when none
};

// True when the answer lists the shortcut id with a non-empty trigger.
bool PortalBindsShortcut(const std::vector<PortalShortcutEntry>& answer, std::string_view id);

// What one desktop's portal made of the program's bind.
struct PortalBindRecord {
  std::string desktop;   // as PortalDesktopName gives it
  uint32_t version = 0;  // the interface's version property; 0 when unknown
  bool bound = false;    // the answer listed the shortcut with a trigger (not: an
                         // answer without it, or the user said no)
};

// XDG_CURRENT_DESKTOP as a record names it: letters, digits and ":._-"
// kept, any other byte '_', at most 64 bytes; "none" when empty.
std::string PortalDesktopName(std::string_view currentDesktop);

// The records as one line of text, "KDE/1/empty;sway/1/bound", and back.
// A record that does not read so is left out; of two for one desktop the
// last counts.
std::string FormatPortalBinds(const std::vector<PortalBindRecord>& records);
std::vector<PortalBindRecord> ParsePortalBinds(std::string_view text);

// The records with this desktop's record put in place of its earlier one
// (at the end; the oldest desktops go beyond 16 records).
std::vector<PortalBindRecord> WithPortalBind(std::vector<PortalBindRecord> records, PortalBindRecord record);

enum class PortalNext {
  kUseListed,  // the portal lists the key with a trigger: bound from before
  kBind,       // ask the portal to bind it
  kKeepGrab,   // a bind here came to nothing before: do not ask again
};

// What a start does after ListShortcuts: listed tells whether its answer
// binds the key; remembered, what earlier binds came to.
PortalNext NextPortalStep(bool listed, const std::vector<PortalBindRecord>& remembered, std::string_view desktop,
                          uint32_t version);

// Where the records are kept between starts (the program's settings file).
struct PortalBindMemory {
  std::function<std::string()> load;               // the stored line; empty when none
  std::function<bool(const std::string&)> store;   // false when it could not be stored
  std::string where;                               // for the log: how to have the portal asked again
};

}  // namespace velmarind
