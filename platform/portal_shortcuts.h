// What the desktop's global-shortcuts portal answered about the program's
// shortcuts, and whether that answer binds one. A portal may answer
// BindShortcuts with success and no shortcut at all (KDE Plasma 5.27's
// backend does, and then nothing delivers the key): a shortcut counts as
// bound only when the answer lists it with a trigger.
#pragma once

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

}  // namespace velmarind
