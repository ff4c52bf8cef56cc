// The kept portal records (PortalBind of the settings file, which a user
// may edit): any line reads without fault into records that read back as
// they are written, at most one per desktop and never more than 16, and the
// decision over them is one of the three steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/portal_shortcuts.h"

using namespace velmarind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<PortalBindRecord> records = ParsePortalBinds(text);
  if (records.size() > 16) std::abort();
  std::set<std::string> desktops;
  for (const PortalBindRecord& r : records) {
    if (!desktops.insert(r.desktop).second) std::abort();
    if (PortalDesktopName(r.desktop) != r.desktop) std::abort();
  }
  const std::string line = FormatPortalBinds(records);
  if (FormatPortalBinds(ParsePortalBinds(line)) != line) std::abort();

  // The input as a desktop's name: it names one record.
  const std::string desktop = PortalDesktopName(text);
  const std::vector<PortalBindRecord> with = WithPortalBind(records, {desktop, 1, false});
  if (NextPortalStep(false, ParsePortalBinds(FormatPortalBinds(with)), desktop, 1) != PortalNext::kKeepGrab) {
    std::abort();
  }
  if (NextPortalStep(true, with, desktop, 1) != PortalNext::kUseListed) std::abort();
  return 0;
}
