// Where the program keeps what the desktop's global-shortcuts portal made
// of its binds (platform/portal_shortcuts.h): the value PortalBind of
// [Setting] in the settings file, one line of per-desktop records. The
// settings file may be shared by the desktops one user logs in to, so each
// desktop keeps its own record. An absent value is a first start everywhere;
// removing it has every desktop's portal asked again.
#pragma once

#include "app/profile.h"
#include "platform/portal_shortcuts.h"

namespace velmarind {

inline constexpr char16_t kPortalBindKey[] = u"PortalBind";

// Reads and writes the value through profile, which must outlive the
// memory.
PortalBindMemory PortalBindMemoryIn(const CProfile& profile);

}  // namespace velmarind
