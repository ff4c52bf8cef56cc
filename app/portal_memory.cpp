/*
 * Connects the portal's bind memory to one settings value: both closures hold the profile by
 * reference and convert between its UTF-16 text and the UTF-8 line the memory uses.
 */
#include "app/portal_memory.h"

#include "core/codec.h"

namespace velmarind {

namespace {
constexpr char16_t kSetting[] = u"Setting";
}

PortalBindMemory PortalBindMemoryIn(const CProfile& profile) {
  PortalBindMemory memory;
  memory.load = [&profile] { return ToUtf8(profile.GetString(kSetting, kPortalBindKey, u"")); };
  memory.store = [&profile](const std::string& line) {
    return profile.WriteString(kSetting, kPortalBindKey, FromUtf8(line));
  };
  memory.where = "remove PortalBind from [Setting] of " + profile.File().string();
  return memory;
}

}  // namespace velmarind
