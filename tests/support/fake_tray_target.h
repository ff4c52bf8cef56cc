// Recording notify target for tests: the main dialog as the tray sees it,
// logging what the icon asks of it.
#pragma once

#include <string>
#include <vector>

#include "tray/system_tray.h"

namespace velmarind {

class FakeTrayTarget final : public ITrayNotifyTarget {
 public:
  void AnimateFromTray() override { log.push_back("animate"); }
  void StopTimer1() override { log.push_back("stop1"); }
  long SendMessage(uint32_t message) override {
    log.push_back("send " + std::to_string(message));
    return 0;
  }
  Rect NotifyAreaRect() override { return area; }
  Point CursorPos() override { return cursor; }

  std::vector<std::string> log;
  Rect area{900, 740, 980, 768};
  Point cursor{500, 500};  // outside the area: on a balloon
};

}  // namespace velmarind
