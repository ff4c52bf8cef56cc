/*
 * Turns remembered portal binds into one line of text and back, and decides from them whether a
 * start asks the portal again. ParsePortalBinds passes the records it accepts through
 * WithPortalBind, so one record per desktop and the limit of 16 hold for loaded text too. Desktops
 * are compared byte for byte, so a name has to go through PortalDesktopName before it is stored or
 * looked up.
 */
#include "platform/portal_shortcuts.h"

#include <algorithm>
#include <charconv>

namespace velmarind {

namespace {

constexpr size_t kMaxDesktopName = 64;
constexpr size_t kMaxRecords = 16;
constexpr std::string_view kBound = "bound";
constexpr std::string_view kEmpty = "empty";

bool NameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '.' ||
         c == '_' || c == '-';
}

// One record, "desktop/version/outcome"; false when it does not read so.
bool ParseRecord(std::string_view text, PortalBindRecord& record) {
  // Split from the right: "KDE/1/empty" has last = 5 and middle = 3. The tests for 0 reject an
  // empty desktop and keep last - 1 from wrapping.
  const size_t last = text.rfind('/');
  if (last == std::string_view::npos || last == 0) return false;
  const size_t middle = text.rfind('/', last - 1);
  if (middle == std::string_view::npos || middle == 0) return false;
  const std::string_view desktop = text.substr(0, middle);
  const std::string_view version = text.substr(middle + 1, last - middle - 1);
  const std::string_view outcome = text.substr(last + 1);
  if (desktop.size() > kMaxDesktopName || !std::all_of(desktop.begin(), desktop.end(), NameByte)) return false;
  uint32_t number = 0;
  // from_chars takes no sign or leading space and reports a number beyond 32 bits; comparing end
  // rejects a tail, as in "1x".
  const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
  if (version.empty() || error != std::errc() || end != version.data() + version.size()) return false;
  if (outcome != kBound && outcome != kEmpty) return false;
  record = {std::string(desktop), number, outcome == kBound};
  return true;
}

}  // namespace

bool PortalBindsShortcut(const std::vector<PortalShortcutEntry>& answer, std::string_view id) {
  return std::any_of(answer.begin(), answer.end(), [id](const PortalShortcutEntry& e) {
    return e.id == id && e.trigger.find_first_not_of(" \t") != std::string::npos;
  });
}

std::string PortalDesktopName(std::string_view currentDesktop) {
  if (currentDesktop.empty()) return "none";
  // Cut first, then replaced byte by byte: "a/b;c" becomes "a_b_c", so neither separator of the
  // stored line can come from a name.
  std::string name(currentDesktop.substr(0, kMaxDesktopName));
  std::replace_if(name.begin(), name.end(), [](char c) { return !NameByte(c); }, '_');
  return name;
}

std::string FormatPortalBinds(const std::vector<PortalBindRecord>& records) {
  std::string text;
  for (const PortalBindRecord& r : records) {
    if (!text.empty()) text += ';';
    text += r.desktop + '/' + std::to_string(r.version) + '/' + std::string(r.bound ? kBound : kEmpty);
  }
  return text;
}

std::vector<PortalBindRecord> ParsePortalBinds(std::string_view text) {
  std::vector<PortalBindRecord> records;
  while (!text.empty()) {
    // Without a further ';' find gives npos, which min turns into the rest of the text; the same
    // bound below keeps remove_prefix within it.
    const size_t end = std::min(text.find(';'), text.size());
    PortalBindRecord record;
    if (ParseRecord(text.substr(0, end), record)) records = WithPortalBind(std::move(records), std::move(record));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return records;
}

std::vector<PortalBindRecord> WithPortalBind(std::vector<PortalBindRecord> records, PortalBindRecord record) {
  std::erase_if(records, [&](const PortalBindRecord& r) { return r.desktop == record.desktop; });
  records.push_back(std::move(record));
  // A renewed record moved to the end above, so the front holds the desktops whose binds are
  // oldest.
  if (records.size() > kMaxRecords) records.erase(records.begin(), records.end() - kMaxRecords);
  return records;
}

PortalNext NextPortalStep(bool listed, const std::vector<PortalBindRecord>& remembered, std::string_view desktop,
                          uint32_t version) {
  if (listed) return PortalNext::kUseListed;
  const auto here = std::find_if(remembered.begin(), remembered.end(),
                                 [&](const PortalBindRecord& r) { return r.desktop == desktop; });
  if (here != remembered.end() && here->version == version && !here->bound) return PortalNext::kKeepGrab;
  return PortalNext::kBind;
}

}  // namespace velmarind
