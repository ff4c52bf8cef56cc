#include "platform/portal_shortcuts.h"

#include <algorithm>

namespace velmarind {

bool PortalBindsShortcut(const std::vector<PortalShortcutEntry>& answer, std::string_view id) {
  return std::any_of(answer.begin(), answer.end(), [id](const PortalShortcutEntry& e) {
    return e.id == id && e.trigger.find_first_not_of(" \t") != std::string::npos;
  });
}

}  // namespace velmarind
