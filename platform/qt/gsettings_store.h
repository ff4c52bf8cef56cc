// The desktop's settings (GSettings) through Debian's gsettings tool, run
// with its arguments as a list (no shell) and a time limit.
#pragma once

#include "platform/desktop_shortcut.h"

namespace velmarind {

class GsettingsStore final : public ISettingsStore {
 public:
  std::optional<std::string> Get(const std::string& schema, const std::string& key) override;
  bool Set(const std::string& schema, const std::string& key, const std::string& value) override;
};

}  // namespace velmarind
