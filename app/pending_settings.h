// Settings the user changed, kept until they are written to [Setting] of
// the settings file. The main dialog notes each change as the keys it
// stores and their values, and writes them a moment later (after the last
// of a burst of changes), so that nothing the user changed depends on how
// the process ends: a log-out that ends the display first kills the program
// without a word.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/profile.h"
#include "core/text.h"

namespace velmarind {

// One value of [Setting]: its key and the integer stored.
struct SettingValue {
  TextView key;
  int32_t value;
};

class PendingSettings {
 public:
  // Notes values to be written; a value noted again for a key replaces the
  // one noted before and keeps its place. Values are written in the order
  // their keys were first noted.
  void Note(std::initializer_list<SettingValue> values);
  bool Empty() const { return m_values.empty(); }
  // Writes every noted value that the file does not already hold as that
  // decimal text, then forgets it. A value whose write failed stays noted
  // (a later Store tries again); false when any failed.
  bool Store(const CProfile& profile, TextView section);
  void Clear() { m_values.clear(); }

 private:
  std::vector<std::pair<Text, int32_t>> m_values;
};

}  // namespace velmarind
