#include "app/pending_settings.h"

#include <algorithm>
#include <string>

#include "core/codec.h"

namespace velmarind {

void PendingSettings::Note(std::initializer_list<SettingValue> values) {
  for (const SettingValue& v : values) {
    auto same = std::find_if(m_values.begin(), m_values.end(), [&](const auto& kept) { return kept.first == v.key; });
    if (same != m_values.end()) {
      same->second = v.value;
    } else {
      m_values.emplace_back(Text(v.key), v.value);
    }
  }
}

bool PendingSettings::Store(const CProfile& profile, TextView section) {
  std::vector<std::pair<Text, int32_t>> failed;
  // One write of the file for all of them.
  profile.BeginBatch();
  for (const auto& [key, value] : m_values) {
    const Text text = FromUtf8(std::to_string(value));
    // A key the file lacks reads as the one text no decimal number has.
    if (profile.GetString(section, key, u"-") == text) continue;
    if (!profile.WriteInt(section, key, value)) failed.emplace_back(key, value);
  }
  if (!profile.EndBatch()) failed = m_values;  // nothing reached the disk
  m_values = std::move(failed);
  return m_values.empty();
}

}  // namespace velmarind
