// The desktop shell's notification area, behind a small interface: add,
// modify and delete an icon with a record. The Qt program uses a
// QSystemTrayIcon-backed shell; tests use FakeTrayShell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/text.h"
#include "tray/notify_area.h"

namespace velmarind {

// Flags of the record (the values of the classic notify-icon flags).
enum : uint32_t {
  NIF_MESSAGE = 0x01,
  NIF_ICON = 0x02,
  NIF_TIP = 0x04,
  NIF_STATE = 0x08,
  NIF_INFO = 0x10,
};
enum : uint32_t { NIS_HIDDEN = 0x01 };
enum class TrayCommand { Add, Modify, Delete };

// Mouse and balloon events in the low word of the callback's second parameter.
enum : uint32_t {
  WM_LBUTTONDOWN = 0x201,
  WM_LBUTTONDBLCLK = 0x203,
  WM_RBUTTONDOWN = 0x204,
  NIN_BALLOONUSERCLICK = 0x405,
};
// Messages of the program.
enum : uint32_t {
  WM_ICON_NOTIFY = 32778,
  WM_MARK_MASTERED = 2008,
  WM_REPEAT_ENTRY = 2009,
};

constexpr size_t kTipUnits = 128;        // 127 characters + terminator
constexpr size_t kInfoUnits = 256;       // 255 + terminator
constexpr size_t kInfoTitleUnits = 64;   // 63 + terminator

// The notify-icon record handed to the shell on every call.
struct NotifyIconData {
  uint32_t cbSize = 936;
  uint32_t uID = 0;
  uint32_t uFlags = 0;
  uint32_t uCallbackMessage = 0;
  uint32_t hIcon = 0;  // resource number of the icon; 0 = none
  std::array<char16_t, kTipUnits> szTip{};
  uint32_t dwState = 0;
  uint32_t dwStateMask = 0;
  std::array<char16_t, kInfoUnits> szInfo{};
  uint32_t uTimeout = 0;  // milliseconds
  std::array<char16_t, kInfoTitleUnits> szInfoTitle{};
  uint32_t dwInfoFlags = 0;  // balloon icon kind 0..3
};

// Copies at most N - 1 units of text into a zero-terminated field, never
// half a surrogate pair.
template <size_t N>
void CopyToField(std::array<char16_t, N>& field, TextView text) {
  field.fill(0);
  const TextView cut = CutUnits(text, N - 1);
  for (size_t i = 0; i < cut.size(); ++i) field[i] = cut[i];
}
template <size_t N>
TextView FieldView(const std::array<char16_t, N>& field) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return TextView(field.data(), n);
}

// How long a balloon stays: its timeout, or without one (which would keep it
// until clicked) the classic shell's shortest balloon time, ten seconds.
inline uint32_t BalloonShownMs(uint32_t timeoutMs) { return timeoutMs == 0 ? 10000 : timeoutMs; }

class ITrayShell {
 public:
  virtual ~ITrayShell() = default;
  // True when the shell accepted the command.
  virtual bool NotifyIcon(TrayCommand command, const NotifyIconData& data) = 0;
  // True when the shell shows balloons away from the icon (as desktop
  // notifications): a click on one is never a click on the icon.
  virtual bool BalloonsApartFromIcon() const { return false; }
  // Where the icon is on the screen (the coordinates of the cursor), when
  // the tray tells it; nothing when it does not.
  virtual std::optional<Rect> IconRect() const { return std::nullopt; }
};

}  // namespace velmarind
